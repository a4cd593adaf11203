/*
 * Picks a path's pack and unpack traffic through a switch whose cases the included path list
 * generates.
 */
#include "traffic.hpp"

namespace bench {

traffic traffic_of(vokpak::codec_path path) noexcept {
    switch (path) {
#define VOKPAK_TRAFFIC(name)       \
    case vokpak::codec_path::name: \
        return traffic_##name;
#include "traffic_paths.hpp"
#undef VOKPAK_TRAFFIC
        default:
            return {nullptr, nullptr};
    }
}

}  // namespace bench
