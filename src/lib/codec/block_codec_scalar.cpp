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

// Sample j of a record and sample j + 12 are the 24-bit big-endian word (s_j << 12) | s_{j+12}
// in block bytes 3j to 3j + 2: the record's byte pairs (s >> 4, (s & 15) << 4) packed as above.
bool pack_samples_scalar(const std::uint16_t* in, std::size_t records, std::uint8_t* out) noexcept {
    unsigned any = 0;
    for (std::size_t i = 0; i < records * 24; ++i) any |= in[i];
    if (any > 4095) return false;
    for (std::size_t r = 0; r < records; ++r, in += 24, out += block_size) {
        for (int j = 0; j < 12; ++j) {
            const unsigned a = in[j], c = in[j + 12];
            out[3 * j] = static_cast<std::uint8_t>(a >> 4);
            out[3 * j + 1] = static_cast<std::uint8_t>((a << 4) | (c >> 8));
            out[3 * j + 2] = static_cast<std::uint8_t>(c);
        }
    }
    return true;
}

void unpack_samples_scalar(const std::uint8_t* in, std::size_t blocks,
                           std::uint16_t* out) noexcept {
    for (std::size_t r = 0; r < blocks; ++r, in += block_size, out += 24) {
        for (int j = 0; j < 12; ++j) {
            const unsigned x = in[3 * j], y = in[3 * j + 1], z = in[3 * j + 2];
            out[j] = static_cast<std::uint16_t>((x << 4) | (y >> 4));
            out[j + 12] = static_cast<std::uint16_t>(((y & 15) << 8) | z);
        }
    }
}

extern const codec_kernels kernels_scalar = {pack, unpack, pack_samples_scalar,
                                             unpack_samples_scalar};

}  // namespace vokpak::detail
