// The scalar path, the reference and the fallback: byte by byte, reading and writing only the
// unit at hand.
#include "codec/codec_paths.hpp"

namespace vokpak::detail {
namespace {

void pack(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    for (std::size_t r = 0; r < records; ++r, in += record_size, out += block_size) {
        for (int j = 0; j < 12; ++j) {
            const std::uint8_t a = in[2 * j];       // first byte of pair j
            const std::uint8_t b = in[2 * j + 1];   // second byte of pair j
            const std::uint8_t c = in[2 * j + 24];  // first byte of pair j + 12
            const std::uint8_t d = in[2 * j + 25];  // second byte of pair j + 12
            out[3 * j] = a;
            out[3 * j + 1] = static_cast<std::uint8_t>((b & 0xF0) | (c >> 4));
            out[3 * j + 2] = static_cast<std::uint8_t>((c << 4) | (d >> 4));
        }
    }
}

void unpack(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    for (std::size_t r = 0; r < blocks; ++r, in += block_size, out += record_size) {
        for (int j = 0; j < 12; ++j) {
            const std::uint8_t x = in[3 * j], y = in[3 * j + 1], z = in[3 * j + 2];
            out[2 * j] = x;
            out[2 * j + 1] = static_cast<std::uint8_t>(y & 0xF0);
            out[2 * j + 24] = static_cast<std::uint8_t>((y << 4) | (z >> 4));
            out[2 * j + 25] = static_cast<std::uint8_t>(z << 4);
        }
    }
}

}  // namespace

extern const codec_kernels kernels_scalar = {pack, unpack};

}  // namespace vokpak::detail
