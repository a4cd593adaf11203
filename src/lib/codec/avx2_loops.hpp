// The avx2 path's loops over its steps: four records or two blocks at a time while they last,
// the rest through the 128-bit loops of codec_kernels_128.hpp. The path runs them with its own
// steps, the benchmark with steps that only load and store. Included by files compiled for AVX2.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec_kernels_128.hpp"

namespace vokpak::detail {
namespace {

// Packs `records` records four at a time with `pack_four` (four records at `in` into their
// blocks at `out`, reading and writing only inside them), the last one to three through
// pack_loop with `pack_one`.
template <class PackFour, class PackOne>
inline void pack_by_four(const std::uint8_t* in, std::size_t records, std::uint8_t* out,
                         PackFour pack_four, PackOne pack_one) {
    std::size_t r = 0;
    for (; r + 4 <= records; r += 4, in += 4 * record_size, out += 4 * block_size)
        pack_four(in, out);
    pack_loop(in, records - r, out, pack_one);
}

// Restores `blocks` blocks two at a time with `unpack_two` while another block follows them,
// which holds the 4 bytes it reads past the two; the last one or two through unpack_blocks with
// `unpack_one`.
template <class UnpackTwo, class UnpackOne>
inline void unpack_by_two(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out,
                          UnpackTwo unpack_two, UnpackOne unpack_one) {
    std::size_t r = 0;
    for (; r + 2 < blocks; r += 2, in += 2 * block_size, out += 2 * record_size)
        unpack_two(in, out);
    unpack_blocks(in, blocks - r, out, unpack_one);
}

}  // namespace
}  // namespace vokpak::detail
