#include "codec_paths.hpp"

namespace vokpak::detail {

void pack_records_scalar(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    for (std::size_t r = 0; r < records; ++r, in += 48, out += 36) {
        for (int j = 0; j < 12; ++j) {
            const std::uint8_t a = in[2 * j];           // first byte of pair j
            const std::uint8_t b = in[2 * j + 1];       // second byte of pair j
            const std::uint8_t c = in[2 * j + 24];      // first byte of pair j + 12
            const std::uint8_t d = in[2 * j + 25];      // second byte of pair j + 12
            out[3 * j] = a;
            out[3 * j + 1] = static_cast<std::uint8_t>((b & 0xF0) | (c >> 4));
            out[3 * j + 2] = static_cast<std::uint8_t>((c << 4) | (d >> 4));
        }
    }
}

}  // namespace vokpak::detail
