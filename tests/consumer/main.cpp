// Packs the counting record 0x00..0x2F into its block, restores the record from the block, and
// prints both in hex, one line each; then the version of the headers and of the library linked.
#include <vokpak/vokpak.hpp>

#include <array>
#include <cstdint>
#include <cstdio>

namespace {

void print_hex(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) std::printf(i ? " %02X" : "%02X", bytes[i]);
    std::printf("\n");
}

}  // namespace

int main() {
    std::array<std::uint8_t, vokpak::record_size> record{};
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i);
    std::array<std::uint8_t, vokpak::packed_size(vokpak::record_size)> block{};
    vokpak::pack_records(record.data(), 1, block.data());
    std::array<std::uint8_t, vokpak::unpacked_size(vokpak::block_size)> restored{};
    vokpak::unpack_records(block.data(), 1, restored.data());
    print_hex(block.data(), block.size());
    print_hex(restored.data(), restored.size());
    std::printf("headers %d.%d.%d %s, library %s\n", VOKPAK_VERSION_MAJOR, VOKPAK_VERSION_MINOR,
                VOKPAK_VERSION_PATCH, VOKPAK_VERSION_STRING, vokpak::version());
    return 0;
}
