// The AVX2 path: the SSSE3 steps on two records at once, one in each 128-bit half of a
// register (the byte shuffles do not cross halves). The last one or two records go through the
// SSSE3 path, which every AVX2 processor has. The file is compiled with -mavx2 and called only
// when the processor has it.
#include <immintrin.h>

#include "codec_paths.hpp"

namespace vokpak::detail {

namespace {

inline __m256i load_two(const std::uint8_t* lo, const std::uint8_t* hi) {
    const __m256i l = _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lo)));
    return _mm256_inserti128_si256(l, _mm_loadu_si128(reinterpret_cast<const __m128i*>(hi)), 1);
}

inline void store_two(std::uint8_t* lo, std::uint8_t* hi, __m256i x) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lo), _mm256_castsi256_si128(x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hi), _mm256_extracti128_si256(x, 1));
}

inline __m256i pack_groups(__m256i s) {
    const __m256i gather = _mm256_setr_epi8(1, 0, 9, 8, 3, 2, 11, 10, 5, 4, 13, 12, 7, 6, 15, 14,
                                            1, 0, 9, 8, 3, 2, 11, 10, 5, 4, 13, 12, 7, 6, 15, 14);
    const __m256i join = _mm256_setr_epi16(4096, 1, 4096, 1, 4096, 1, 4096, 1, 4096, 1, 4096, 1,
                                           4096, 1, 4096, 1);
    const __m256i spill = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                           2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    const __m256i words = _mm256_srli_epi16(_mm256_shuffle_epi8(s, gather), 4);
    return _mm256_shuffle_epi8(_mm256_madd_epi16(words, join), spill);
}

inline __m256i unpack_pairs(__m256i x) {
    const __m256i gather = _mm256_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 2, 1, 5, 4, 8, 7, 11, 10,
                                            0, 1, 3, 4, 6, 7, 9, 10, 2, 1, 5, 4, 8, 7, 11, 10);
    const __m256i shift = _mm256_setr_epi16(1, 1, 1, 1, 16, 16, 16, 16, 1, 1, 1, 1, 16, 16, 16, 16);
    const short f = static_cast<short>(0xF0FF);
    const __m256i keep = _mm256_setr_epi16(f, f, f, f, -1, -1, -1, -1, f, f, f, f, -1, -1, -1, -1);
    const __m256i order = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 11, 10, 13, 12, 15, 14,
                                           0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 11, 10, 13, 12, 15, 14);
    const __m256i lanes = _mm256_mullo_epi16(_mm256_shuffle_epi8(x, gather), shift);
    return _mm256_shuffle_epi8(_mm256_and_si256(lanes, keep), order);
}

}  // namespace

void pack_records_avx2(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    std::size_t r = 0;
    // The last 16-byte store of a pair of records spills 4 bytes into the next record's block,
    // so the loop stops while at least one more record follows.
    for (; r + 2 < records; r += 2, in += 96, out += 72) {
        const __m256 a = _mm256_castsi256_ps(load_two(in, in + 48));
        const __m256 b = _mm256_castsi256_ps(load_two(in + 16, in + 64));
        const __m256 c = _mm256_castsi256_ps(load_two(in + 32, in + 80));
        const __m256i g0 = pack_groups(_mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 1, 0))));
        const __m256i g1 = pack_groups(_mm256_castps_si256(_mm256_shuffle_ps(a, c, _MM_SHUFFLE(1, 0, 3, 2))));
        const __m256i g2 = pack_groups(_mm256_castps_si256(_mm256_shuffle_ps(b, c, _MM_SHUFFLE(3, 2, 1, 0))));
        // The first record's stores come first: its last one spills into the second's block.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(g0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_castsi256_si128(g1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_castsi256_si128(g2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 36), _mm256_extracti128_si256(g0, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48), _mm256_extracti128_si256(g1, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 60), _mm256_extracti128_si256(g2, 1));
    }
    pack_records_ssse3(in, records - r, out);
}

void unpack_records_avx2(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    std::size_t r = 0;
    // The last 16-byte load of a pair of blocks reads 4 bytes of the next block, so the loop
    // stops while at least one more block follows.
    for (; r + 2 < blocks; r += 2, in += 72, out += 96) {
        const __m256d p0 = _mm256_castsi256_pd(unpack_pairs(load_two(in, in + 36)));
        const __m256d p1 = _mm256_castsi256_pd(unpack_pairs(load_two(in + 12, in + 48)));
        const __m256d p2 = _mm256_castsi256_pd(unpack_pairs(load_two(in + 24, in + 60)));
        store_two(out, out + 48, _mm256_castpd_si256(_mm256_shuffle_pd(p0, p1, 0)));
        store_two(out + 16, out + 64, _mm256_castpd_si256(_mm256_shuffle_pd(p2, p0, 0xA)));
        store_two(out + 32, out + 80, _mm256_castpd_si256(_mm256_shuffle_pd(p1, p2, 0xF)));
    }
    unpack_records_ssse3(in, blocks - r, out);
}

}  // namespace vokpak::detail
