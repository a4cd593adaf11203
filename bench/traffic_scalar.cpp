// The scalar path's traffic: its loops byte by byte, each byte loaded as the path loads it and
// stored where the path stores its result.
#include "traffic.hpp"

#include "vokpak/block_codec.hpp"

namespace bench {

namespace {

// Keeps a byte that the traffic reads and does not store, and nothing else: no memory clobber,
// which would hold back the loads and stores around it.
inline void loaded(std::uint8_t v) {
    asm volatile("" : : "r"(v));
}

using vokpak::block_size;
using vokpak::record_size;

void scalar_pack_traffic(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    for (std::size_t r = 0; r < records; ++r, in += record_size, out += block_size) {
        for (int j = 0; j < 12; ++j) {
            const std::uint8_t a = in[2 * j], b = in[2 * j + 1], c = in[2 * j + 24];
            const std::uint8_t d = in[2 * j + 25];  // loaded as the path loads it, not stored
            out[3 * j] = a;
            out[3 * j + 1] = b;
            out[3 * j + 2] = c;
            loaded(d);
        }
    }
}

void scalar_unpack_traffic(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    for (std::size_t r = 0; r < blocks; ++r, in += block_size, out += record_size) {
        for (int j = 0; j < 12; ++j) {
            const std::uint8_t x = in[3 * j], y = in[3 * j + 1], z = in[3 * j + 2];
            out[2 * j] = x;
            out[2 * j + 1] = y;
            out[2 * j + 24] = z;
            out[2 * j + 25] = z;
        }
    }
}

}  // namespace

extern const traffic traffic_scalar = {scalar_pack_traffic, scalar_unpack_traffic};

}  // namespace bench
