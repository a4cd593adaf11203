// The 128-bit loops' memory traffic, shared by the ssse3 and avx2 traffic: each loop's loads and
// stores as the path's own loop makes them, with nothing between (the stores write loaded bytes).
// Both run the paths' own unit loops (pack_loop, unpack_blocks) with a step that only loads and
// stores. Each traffic file includes this header and is compiled with its path's
// instruction set.
#pragma once

#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/codec_kernels_128.hpp"
#include "vokpak/block_codec.hpp"

namespace bench {
namespace {

using vokpak::block_size;
using vokpak::record_size;
using vokpak::detail::pack_loop;
using thirds = vokpak::detail::packed_thirds;

// Keeps a register that the traffic loads and does not store.
inline void loaded(__m128i v) {
    asm volatile("" : : "x"(v));
}

// One block's loads (16 bytes at 0, 12 and 24, 4 past the block) stored as its record's three.
inline void unpack_one(const std::uint8_t* in, std::uint8_t* out) {
    auto at = [in](int offset) {
        return _mm_castsi128_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + offset)));
    };
    const __m128d p0 = at(0), p1 = at(12), p2 = at(24);
    _mm_storeu_pd(reinterpret_cast<double*>(out), p0);
    _mm_storeu_pd(reinterpret_cast<double*>(out + 16), p1);
    _mm_storeu_pd(reinterpret_cast<double*>(out + 32), p2);
}

// The paths' own block loop, the last block through a local buffer, with the traffic step.
inline void unpack_loop(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    vokpak::detail::unpack_blocks(
        in, blocks, out, [](const std::uint8_t* from, std::uint8_t* to) { unpack_one(from, to); });
}

}  // namespace
}  // namespace bench
