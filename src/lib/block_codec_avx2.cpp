// The avx2 path, compiled with -mavx2 and called only when the processor has it. Its main loops
// work on two units at a time in 256-bit registers, the in-lane steps of the 128-bit code on
// both lanes at once; the last unit or two go through the 128-bit steps of
// codec_kernels_128.hpp, which finish the very last one through a local buffer.
//
// Measured on a Zen 3 processor (256-bit operations native), 1 MiB of input, one core, every
// loop in the same run (memcpy 32.6 GiB/s): pack with one record per 128-bit register 24.8 GiB/s;
// two records per register with every 128-bit half inserted from memory, ten loads per two
// records, 24.0; two records per register from overlapping 32-byte loads, as here, 29.9.
// Unpack: 20.5 GiB/s one block per 128-bit register, 23.2 two per register as here. No better
// at 1 MiB: four records per iteration (28.3), software prefetch of the input 1 KiB ahead
// (29.9) or of the output (26.4), a multiply in place of the shift by 4 (29.2), and fewer,
// wider stores put together with lane-crossing permutes (26.3).
#include <immintrin.h>

#include "codec_kernels_128.hpp"
#include "codec_paths.hpp"

namespace vokpak::detail {
namespace {

__m256i load32(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The 16 bytes at `low` in the low lane and the 16 at `high` in the high one.
__m256i load_lanes(const std::uint8_t* low, const std::uint8_t* high) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high),
                               reinterpret_cast<const __m128i*>(low));
}

void store16(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// pack_groups on each lane: a lane holding pairs j to j + 3 and pairs j + 12 to j + 15 in its two
// 8-byte halves becomes the 12 bytes of groups j to j + 3 at its start. `Swapped` says the later
// pairs are in the first half.
template <bool Swapped>
__m256i pack_groups_x2(__m256i s) {
    // One row per lane.
    // clang-format off
    const __m256i gather = Swapped
        ? _mm256_setr_epi8(9, 8, 1, 0, 11, 10, 3, 2, 13, 12, 5, 4, 15, 14, 7, 6,
                           9, 8, 1, 0, 11, 10, 3, 2, 13, 12, 5, 4, 15, 14, 7, 6)
        : _mm256_setr_epi8(1, 0, 9, 8, 3, 2, 11, 10, 5, 4, 13, 12, 7, 6, 15, 14,
                           1, 0, 9, 8, 3, 2, 11, 10, 5, 4, 13, 12, 7, 6, 15, 14);
    const __m256i join = _mm256_setr_epi16(4096, 1, 4096, 1, 4096, 1, 4096, 1, 4096, 1, 4096, 1,
                                           4096, 1, 4096, 1);
    const __m256i spill = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,
                                           2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    // clang-format on
    const __m256i words = _mm256_srli_epi16(_mm256_shuffle_epi8(s, gather), 4);
    return _mm256_shuffle_epi8(_mm256_madd_epi16(words, join), spill);
}

// Records r and r + 1 at `in` (96 bytes, all read inside them) to their 72 bytes at `out`,
// writing 4 bytes past them (the start of record r + 2's block).
//
// Of the two records' 8-byte quarters Q0 to Q11 (Q0 to Q5 record r's), record r's groups 0-3
// need (Q0, Q3), groups 4-7 (Q1, Q4) and groups 8-11 (Q2, Q5). The 32 bytes at 0 and at 16 are
// [Q0 Q1 | Q2 Q3] and [Q2 Q3 | Q4 Q5]; a blend of their odd quarters gives [Q0 Q3 | Q2 Q5], the
// first and last thirds of one record in one register. The middle thirds of both records,
// [Q4 Q1 | Q10 Q7], are blended from the 32 bytes at 0, 32 and 64, which the ends load anyway:
// inserting 16-byte halves instead costs a shuffle-port operation and a load each, and the
// shuffle ports and the single vector store port are what bound this loop.
void pack_two(const std::uint8_t* in, std::uint8_t* out) {
    const __m256i q0 = load32(in), q4 = load32(in + 32), q8 = load32(in + 64);
    const __m256i ends0 = pack_groups_x2<false>(_mm256_blend_epi32(q0, load32(in + 16), 0xCC));
    const __m256i ends1 = pack_groups_x2<false>(_mm256_blend_epi32(load32(in + 48), q8, 0xCC));
    const __m256i middles =
        pack_groups_x2<true>(_mm256_blend_epi32(_mm256_blend_epi32(q4, q0, 0x0C), q8, 0x30));
    // In address order, so that each store's 4 spilled bytes are overwritten by the next.
    store16(out, _mm256_castsi256_si128(ends0));
    store16(out + 12, _mm256_castsi256_si128(middles));
    store16(out + 24, _mm256_extracti128_si256(ends0, 1));
    store16(out + 36, _mm256_castsi256_si128(ends1));
    store16(out + 48, _mm256_extracti128_si256(middles, 1));
    store16(out + 60, _mm256_extracti128_si256(ends1, 1));
}

// unpack_groups on each lane.
__m256i unpack_groups_x2(__m256i x) {
    // One row per lane.
    // clang-format off
    const __m256i gather = _mm256_setr_epi8(0, 1, 3, 4, 6, 7, 9, 10, 2, 1, 5, 4, 8, 7, 11, 10,
                                            0, 1, 3, 4, 6, 7, 9, 10, 2, 1, 5, 4, 8, 7, 11, 10);
    const __m256i shift =
        _mm256_setr_epi16(1, 1, 1, 1, 16, 16, 16, 16, 1, 1, 1, 1, 16, 16, 16, 16);
    const short f = static_cast<short>(0xF0FF);
    const __m256i keep =
        _mm256_setr_epi16(f, f, f, f, -1, -1, -1, -1, f, f, f, f, -1, -1, -1, -1);
    const __m256i order = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 11, 10, 13, 12, 15, 14,
                                           0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 11, 10, 13, 12, 15, 14);
    // clang-format on
    const __m256i lanes = _mm256_mullo_epi16(_mm256_shuffle_epi8(x, gather), shift);
    return _mm256_shuffle_epi8(_mm256_and_si256(lanes, keep), order);
}

// Blocks r and r + 1 at `in` to their 96 bytes at `out`, reading 76 bytes (4 past block r + 1)
// and writing exactly the 96. Each register holds the same third of both blocks, block r in
// the low lane; its pairs j to j + 3, then j + 12 to j + 15. Three in-lane steps put the
// halves in record order: pairs 0-7, 8-15 and 16-23 of both records.
void unpack_two(const std::uint8_t* in, std::uint8_t* out) {
    const __m256i p0 = unpack_groups_x2(load_lanes(in, in + 36));
    const __m256i p1 = unpack_groups_x2(load_lanes(in + 12, in + 48));
    const __m256i p2 = unpack_groups_x2(load_lanes(in + 24, in + 60));
    const __m256i first = _mm256_unpacklo_epi64(p0, p1);
    const __m256i second = _mm256_blend_epi32(p2, p0, 0xCC);
    const __m256i third = _mm256_unpackhi_epi64(p1, p2);
    auto store32 = [](std::uint8_t* p, __m256i v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    };
    store32(out, _mm256_permute2x128_si256(first, second, 0x20));
    store32(out + 32, _mm256_blend_epi32(third, first, 0xF0));
    store32(out + 64, _mm256_permute2x128_si256(second, third, 0x31));
}

}  // namespace

void pack_records_avx2(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    // Pairs while another record follows them, to take the spill of their last store.
    std::size_t r = 0;
    for (; r + 2 < records; r += 2, in += 96, out += 72) pack_two(in, out);
    pack_loop(in, records - r, out, [](const std::uint8_t* p) {
        auto halves = [p](int first, int second) {
            // Bytes first to first + 7 and second + 8 to second + 15.
            return _mm_blend_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + first)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + second)),
                                   0xC);
        };
        return packed_thirds{pack_groups(halves(0, 16)), pack_groups(halves(8, 24)),
                             pack_groups(halves(16, 32))};
    });
}

void unpack_records_avx2(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    // Pairs while another block follows them, to hold the 4 bytes read past them.
    std::size_t r = 0;
    for (; r + 2 < blocks; r += 2, in += 72, out += 96) unpack_two(in, out);
    unpack_loop(in, blocks - r, out);
}

}  // namespace vokpak::detail
