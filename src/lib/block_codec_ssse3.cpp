// The SSSE3 path. Pack: the pairs of a record that share a group (pair j and pair j + 12) are
// gathered into one 32-bit lane as two byte-swapped 16-bit words, shifted down to their 12-bit
// word codes, joined into a 24-bit group by one multiply-add and shuffled out high byte first.
// Unpack runs the same steps backwards, with a multiply standing in for a per-lane shift.
// The file is compiled with -mssse3 and called only when the processor has it.
#include <tmmintrin.h>

#include <cstring>

#include "codec_paths.hpp"

namespace vokpak::detail {

namespace {

// Three 16-byte loads inside the record; 36 bytes of groups in three 16-byte registers, each
// holding 12 valid bytes at its start.
struct packed_thirds {
    __m128i g0, g1, g2;
};

inline packed_thirds pack_one(const std::uint8_t* in) {
    const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16)));
    const __m128 c = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32)));
    // Pairs 0-3 with 12-15, 4-7 with 16-19, 8-11 with 20-23: the first eight bytes of each
    // register hold the earlier pairs, the last eight their partners.
    const __m128i s0 = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 1, 0)));
    const __m128i s1 = _mm_castps_si128(_mm_shuffle_ps(a, c, _MM_SHUFFLE(1, 0, 3, 2)));
    const __m128i s2 = _mm_castps_si128(_mm_shuffle_ps(b, c, _MM_SHUFFLE(3, 2, 1, 0)));
    // 16-bit lanes: pair j, pair j + 12, pair j + 1, pair j + 13, ... each first byte high.
    const __m128i gather = _mm_setr_epi8(1, 0, 9, 8, 3, 2, 11, 10, 5, 4, 13, 12, 7, 6, 15, 14);
    // A 32-bit lane of word codes (w, v) becomes w * 4096 + v, the group's 24 bits.
    const __m128i join = _mm_setr_epi16(4096, 1, 4096, 1, 4096, 1, 4096, 1);
    const __m128i spill = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    auto groups = [&](__m128i s) {
        const __m128i words = _mm_srli_epi16(_mm_shuffle_epi8(s, gather), 4);
        return _mm_shuffle_epi8(_mm_madd_epi16(words, join), spill);
    };
    return {groups(s0), groups(s1), groups(s2)};
}

}  // namespace

void pack_records_ssse3(const std::uint8_t* in, std::size_t records,
                                                 std::uint8_t* out) noexcept {
    if (records == 0) return;
    // Each 16-byte store spills 4 bytes that the next store (or the next record) overwrites;
    // only the last record goes through a local buffer, so nothing lands past the output.
    for (std::size_t r = 0; r + 1 < records; ++r, in += 48, out += 36) {
        const packed_thirds t = pack_one(in);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), t.g0);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), t.g1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), t.g2);
    }
    alignas(16) std::uint8_t last[48];
    const packed_thirds t = pack_one(in);
    _mm_store_si128(reinterpret_cast<__m128i*>(last), t.g0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last + 12), t.g1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last + 24), t.g2);
    std::memcpy(out, last, 36);
}

namespace {

// Restores one record from the 12 group bytes at the start of each of three registers.
inline void unpack_one(__m128i x0, __m128i x1,
                                                                    __m128i x2, std::uint8_t* out) {
    // Four groups (a, b, c) per register into 16-bit lanes: the first pair as (a, b) in file
    // order, the second as the word b:c low byte first, which a shift by 4 turns into its two
    // bytes (swapped back below).
    const __m128i gather = _mm_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 2, 1, 5, 4, 8, 7, 11, 10);
    const __m128i shift = _mm_setr_epi16(1, 1, 1, 1, 16, 16, 16, 16);
    const __m128i keep = _mm_setr_epi16(static_cast<short>(0xF0FF), static_cast<short>(0xF0FF),
                                        static_cast<short>(0xF0FF), static_cast<short>(0xF0FF),
                                        -1, -1, -1, -1);
    const __m128i order = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 11, 10, 13, 12, 15, 14);
    auto pairs = [&](__m128i x) {
        const __m128i lanes = _mm_mullo_epi16(_mm_shuffle_epi8(x, gather), shift);
        return _mm_shuffle_epi8(_mm_and_si128(lanes, keep), order);
    };
    // Each register now holds four pairs j and their four partners j + 12.
    const __m128d p0 = _mm_castsi128_pd(pairs(x0));
    const __m128d p1 = _mm_castsi128_pd(pairs(x1));
    const __m128d p2 = _mm_castsi128_pd(pairs(x2));
    _mm_storeu_pd(reinterpret_cast<double*>(out), _mm_shuffle_pd(p0, p1, 0));
    _mm_storeu_pd(reinterpret_cast<double*>(out + 16), _mm_shuffle_pd(p2, p0, 2));
    _mm_storeu_pd(reinterpret_cast<double*>(out + 32), _mm_shuffle_pd(p1, p2, 3));
}

}  // namespace

void unpack_records_ssse3(const std::uint8_t* in, std::size_t blocks,
                                                   std::uint8_t* out) noexcept {
    if (blocks == 0) return;
    // The third load of a block reads 4 bytes of the next one; the last block is copied to a
    // local buffer first, so nothing is read past the input.
    for (std::size_t r = 0; r + 1 < blocks; ++r, in += 36, out += 48) {
        unpack_one(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 12)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 24)), out);
    }
    alignas(16) std::uint8_t last[48] = {};
    std::memcpy(last, in, 36);
    unpack_one(_mm_load_si128(reinterpret_cast<const __m128i*>(last)),
               _mm_loadu_si128(reinterpret_cast<const __m128i*>(last + 12)),
               _mm_loadu_si128(reinterpret_cast<const __m128i*>(last + 24)), out);
}

}  // namespace vokpak::detail
