// Packs through the library from inside a shared object.
#include <vokpak/vokpak.hpp>

#include <cstddef>
#include <cstdint>

extern "C" const char* consumer_plugin_pack(const std::uint8_t* in, std::size_t records,
                                            std::uint8_t* out) {
    vokpak::pack_records(in, records, out);
    return vokpak::version();
}
