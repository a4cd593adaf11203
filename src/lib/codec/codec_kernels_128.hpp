// The 128-bit steps shared by the ssse3 and avx2 paths. Each path's file includes this header
// and is compiled with its own instruction set, so every function here is internal to the file
// that includes it and comes out in that file's instructions.
#pragma once

#include <tmmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/codec_paths.hpp"

namespace vokpak::detail {
namespace {

// A register whose first eight bytes hold pairs j to j + 3 and last eight pairs j + 12 to
// j + 15 becomes the 12 bytes of groups j to j + 3 at its start. Each pair is turned into a
// 16-bit lane first byte high and shifted down to its 12-bit word code; a multiply-add joins the
// two word codes of a group into its 24 bits, which a shuffle puts out high byte first. With
// `samples`, the register holds 12-bit samples in the pairs' places, already the word codes.
template <bool samples = false>
inline __m128i pack_groups(__m128i s) {
    const __m128i join = _mm_setr_epi16(4096, 1, 4096, 1, 4096, 1, 4096, 1);
    const __m128i spill = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    __m128i words;
    if constexpr (samples) {
        const __m128i gather = _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
        words = _mm_shuffle_epi8(s, gather);
    } else {
        const __m128i gather = _mm_setr_epi8(1, 0, 9, 8, 3, 2, 11, 10, 5, 4, 13, 12, 7, 6, 15, 14);
        words = _mm_srli_epi16(_mm_shuffle_epi8(s, gather), 4);
    }
    return _mm_shuffle_epi8(_mm_madd_epi16(words, join), spill);
}

struct packed_thirds {
    __m128i g0, g1, g2;  // groups 0-3, 4-7 and 8-11, 12 bytes each at the start
};

// Packs `records` records with `pack_one` (a record's 48 bytes, read inside the record, into
// its packed_thirds). Each 16-byte store spills 4 bytes that the next store (or the next
// record) overwrites; only the last record goes through a local buffer, so nothing lands past
// the output.
template <class PackOne>
inline void pack_loop(const std::uint8_t* in, std::size_t records, std::uint8_t* out,
                      PackOne pack_one) {
    if (records == 0) return;
    for (std::size_t r = 0; r + 1 < records; ++r, in += record_size, out += block_size) {
        const packed_thirds t = pack_one(in);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), t.g0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), t.g1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), t.g2);
    }
    alignas(16) std::uint8_t last[block_size + 4];
    const packed_thirds t = pack_one(in);
    _mm_store_si128(reinterpret_cast<__m128i*>(last), t.g0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last + 12), t.g1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last + 24), t.g2);
    std::memcpy(out, last, block_size);
}

// Four groups (a, b, c) at the start of a register become their pairs: the first pair as
// (a, b) in file order, the second as the word b:c low byte first, which a multiply by 16
// shifts into its two bytes (swapped back after). The result holds pairs j to j + 3, then
// pairs j + 12 to j + 15, the low half of every second byte 0. With `samples`, it holds the
// samples in the pairs' places: the words a:b and b:c, the first shifted down 4, the second
// shifted up 4 by the multiply and down again, which clears its top 4 bits.
template <bool samples = false>
inline __m128i unpack_groups(__m128i x) {
    const __m128i shift = _mm_setr_epi16(1, 1, 1, 1, 16, 16, 16, 16);
    if constexpr (samples) {
        const __m128i gather = _mm_setr_epi8(1, 0, 4, 3, 7, 6, 10, 9, 2, 1, 5, 4, 8, 7, 11, 10);
        return _mm_srli_epi16(_mm_mullo_epi16(_mm_shuffle_epi8(x, gather), shift), 4);
    }
    const __m128i gather = _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 2, 1, 5, 4, 8, 7, 11, 10);
    const short f = static_cast<short>(0xF0FF);
    const __m128i keep = _mm_setr_epi16(f, f, f, f, -1, -1, -1, -1);
    const __m128i order = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 11, 10, 13, 12, 15, 14);
    const __m128i lanes = _mm_mullo_epi16(_mm_shuffle_epi8(x, gather), shift);
    return _mm_shuffle_epi8(_mm_and_si128(lanes, keep), order);
}

// Restores one record (or its samples) from the block at `in`, reading 4 bytes past it.
template <bool samples = false>
inline void unpack_one(const std::uint8_t* in, std::uint8_t* out) {
    auto at = [in](int offset) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + offset));
        return _mm_castsi128_pd(unpack_groups<samples>(v));
    };
    const __m128d p0 = at(0), p1 = at(12), p2 = at(24);
    _mm_storeu_pd(reinterpret_cast<double*>(out), _mm_shuffle_pd(p0, p1, 0));
    _mm_storeu_pd(reinterpret_cast<double*>(out + 16), _mm_shuffle_pd(p2, p0, 2));
    _mm_storeu_pd(reinterpret_cast<double*>(out + 32), _mm_shuffle_pd(p1, p2, 3));
}

// Restores `blocks` blocks with `unpack_one` (a block at `in`, read 4 bytes past it, into its
// record at `out`); the last block is copied to a local buffer first, so nothing is read past
// the input.
template <class UnpackOne>
inline void unpack_blocks(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out,
                          UnpackOne unpack_one) {
    if (blocks == 0) return;
    for (std::size_t r = 0; r + 1 < blocks; ++r, in += block_size, out += record_size)
        unpack_one(in, out);
    alignas(16) std::uint8_t last[block_size + 4] = {};
    std::memcpy(last, in, block_size);
    unpack_one(last, out);
}

inline void unpack_loop(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    unpack_blocks(in, blocks, out,
                  [](const std::uint8_t* from, std::uint8_t* to) { unpack_one(from, to); });
}

inline void unpack_samples_loop(const std::uint8_t* in, std::size_t blocks,
                                std::uint16_t* out) noexcept {
    unpack_blocks(in, blocks, reinterpret_cast<std::uint8_t*>(out),
                  [](const std::uint8_t* from, std::uint8_t* to) { unpack_one<true>(from, to); });
}

// Whether every one of n samples fits 12 bits: their OR, four registers at a time, from the
// end back, so that the samples packed first are those read last, still in the nearer caches.
inline bool samples_fit_128(const std::uint16_t* in, std::size_t n) noexcept {
    __m128i any0 = _mm_setzero_si128(), any1 = any0, any2 = any0, any3 = any0;
    auto at = [in](std::size_t k) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
    };
    const std::size_t head = n % 32;
    for (std::size_t i = n; i > head; i -= 32) {
        any0 = _mm_or_si128(any0, at(i - 32));
        any1 = _mm_or_si128(any1, at(i - 24));
        any2 = _mm_or_si128(any2, at(i - 16));
        any3 = _mm_or_si128(any3, at(i - 8));
    }
    unsigned rest = 0;
    for (std::size_t i = 0; i < head; ++i) rest |= in[i];
    const __m128i any = _mm_or_si128(_mm_or_si128(any0, any1), _mm_or_si128(any2, any3));
    const __m128i high = _mm_and_si128(any, _mm_set1_epi16(static_cast<short>(0xF000)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF && rest < 4096;
}

}  // namespace
}  // namespace vokpak::detail
