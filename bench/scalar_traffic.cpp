/*
 * Each of a record's twelve steps pairs two bytes with the two 24 further on, against three
 * consecutive block bytes.
 */
#include "scalar_traffic.hpp"

#include <benchmark/benchmark.h>

#include "vokpak/block_codec.hpp"

namespace bench {

using vokpak::block_size;
using vokpak::record_size;

void scalar_pack_traffic(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    for (std::size_t r = 0; r < records; ++r, in += record_size, out += block_size) {
        for (int j = 0; j < 12; ++j) {
            std::uint8_t d = in[2 * j + 25];  // loaded as the path loads it, and not stored
            out[3 * j] = in[2 * j];
            out[3 * j + 1] = in[2 * j + 1];
            out[3 * j + 2] = in[2 * j + 24];
            // Without this the compiler could drop the load of d, which nothing else uses.
            benchmark::DoNotOptimize(d);
        }
    }
}

void scalar_unpack_traffic(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    for (std::size_t r = 0; r < blocks; ++r, in += block_size, out += record_size) {
        for (int j = 0; j < 12; ++j) {
            const std::uint8_t x = in[3 * j], y = in[3 * j + 1], z = in[3 * j + 2];
            out[2 * j] = x;
            out[2 * j + 1] = y;
            // A step reads three bytes but stores four, so z goes out twice: for j = 11, at 46 and
            // 47.
            out[2 * j + 24] = z;
            out[2 * j + 25] = z;
        }
    }
}

}  // namespace bench
