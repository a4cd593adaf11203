#include "traffic.hpp"

namespace bench {

traffic traffic_of(vokpak::codec_path path) noexcept {
    switch (path) {
        case vokpak::codec_path::scalar:
            return {scalar_pack_traffic, scalar_unpack_traffic};
#if defined(VOKPAK_BENCH_X86_64)
        case vokpak::codec_path::ssse3:
            return {ssse3_pack_traffic, ssse3_unpack_traffic};
        case vokpak::codec_path::avx2:
            return {avx2_pack_traffic, avx2_unpack_traffic};
        case vokpak::codec_path::avx512vbmi:
            return {avx512vbmi_pack_traffic, avx512vbmi_unpack_traffic};
#endif
#if defined(VOKPAK_BENCH_AARCH64)
        case vokpak::codec_path::neon:
            return {neon_pack_traffic, neon_unpack_traffic};
#endif
        default:
            return {nullptr, nullptr};
    }
}

}  // namespace bench
