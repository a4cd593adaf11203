// The avx2 path. Its main loops work on four records or two blocks at a time in 256-bit
// registers, the in-lane steps of the 128-bit code on both lanes at once; the units left over go
// through the 128-bit steps of codec_kernels_128.hpp, which finish the very last one through a
// local buffer. Pack reads and writes only inside its four records, then goes as the ssse3 path
// for the last one to three; unpack takes two blocks at a time while a third follows, reading 4
// bytes past the two and writing only their records, then goes as ssse3 for the last one or two.
//
// On Zen 3 a loop here is bound by its vector operations (about four a cycle, a load counting
// as one) and its stores (one a cycle per aligned 32 bytes touched), so lanes are filled by
// blends of loads rather than inserts, and stores overlap rather than cross lanes. The figures,
// and the arrangements that lost, are in bench/NOTES.md.
#include <immintrin.h>

#include <array>
#include <utility>

#include "codec/codec_kernels_128.hpp"
#include "codec/codec_paths.hpp"

namespace vokpak::detail {
namespace {

// Kept an instruction of its own: with its loads folded into the blends that use them,
// pack_four runs about a tenth slower on Zen 3.
__m256i load32(const std::uint8_t* p) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    asm("" : "+x"(v));
    return v;
}

// The 16 bytes at `low` in the low lane and the 16 at `high` in the high one.
__m256i load_lanes(const std::uint8_t* low, const std::uint8_t* high) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high),
                               reinterpret_cast<const __m128i*>(low));
}

// A shuffle table from one 16-byte row per lane.
using row = std::array<char, 16>;

template <std::size_t... I>
__m256i two_rows(const row& low, const row& high, std::index_sequence<I...>) {
    return _mm256_setr_epi8(low[I]..., high[I]...);
}

__m256i two_rows(const row& low, const row& high) {
    return two_rows(low, high, std::make_index_sequence<16>{});
}

// Gathers of a lane holding pairs j to j + 3 and pairs j + 12 to j + 15 in its two 8-byte halves
// (`later_last`) or the other way round (`later_first`): 16-bit lanes, first byte high, of pairs
// j, j + 12, j + 1, j + 13 and so on.
constexpr row later_last = {1, 0, 9, 8, 3, 2, 11, 10, 5, 4, 13, 12, 7, 6, 15, 14};
constexpr row later_first = {9, 8, 1, 0, 11, 10, 3, 2, 13, 12, 5, 4, 15, 14, 7, 6};

// Where the 12 bytes of a lane's four groups (its piece) go in the lane: at its start (`whole`),
// at its end (`shifted`), or split, the piece's bytes 4-11 first and 0-3 last (`split4`), or its
// bytes 8-11 first and 0-7 last (`split8`); -1 clears a byte.
constexpr row whole = {2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1};
constexpr row split4 = {5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6};
constexpr row split8 = {8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10, 9};
constexpr row shifted = {-1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12};

// pack_groups on each lane, with the gather and the placement of each lane's piece chosen.
inline __m256i pack_groups_x2(__m256i s, __m256i gather, __m256i place) {
    const __m256i join = _mm256_set1_epi32(0x00011000);  // 4096 for the first pair, 1 for the later
    const __m256i words = _mm256_srli_epi16(_mm256_shuffle_epi8(s, gather), 4);
    return _mm256_shuffle_epi8(_mm256_madd_epi16(words, join), place);
}

// Four pieces a, b, c, d, consecutive in the output, in x = [a whole | c split8] and
// y = [b split4 | d shifted], to their 48 bytes at `out`. In-lane blends give the 16 bytes of a and
// b, and of c and d, in one register, and a and c's first 8 bytes in another; stores that overlap,
// each later one over bytes the earlier left wrong, put them in place without a lane crossed:
// bytes 16-47 (16-31 wrong), then 0-31 (16-23 wrong), then b's last 8 bytes at 16-23.
inline void store_four_pieces(std::uint8_t* out, __m256i x, __m256i y) {
    const __m256i ends = _mm256_blend_epi32(x, y, 0xE8);   // [a b0-3 | c8-11 d]
    const __m256i front = _mm256_blend_epi32(x, y, 0x08);  // [a b0-3 | c8-11 - c0-7]
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), ends);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), front);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(y));
}

// b's dwords of `ab` over a, then c's dwords of `abc` over that.
template <int ab, int abc>
__m256i blend3(__m256i a, __m256i b, __m256i c) {
    return _mm256_blend_epi32(_mm256_blend_epi32(a, b, ab), c, abc);
}

// Records r to r + 3 at `in` (192 bytes) to their 144 bytes at `out`, reading and writing only
// inside them. Always inlined: called, it reloads its six constant tables for every four records.
//
// The records' 8-byte quarters are Q0 to Q23. The 12 bytes of groups 4t to 4t + 3 of record r, its
// piece 3r + t in output order, come from Q(6r + t) and Q(6r + t + 3), which are never in the
// same 16 bytes. The 32 bytes at 16k hold [Q2k Q2k+1 | Q2k+2 Q2k+3], so each lane of a register
// is a blend of two of these eleven loads, and in-lane blends alone put pieces 4c and 4c + 2 in
// one register and pieces 4c + 1 and 4c + 3 in another, as store_four_pieces wants them: 11
// loads, 10 blends to fill the lanes, 24 operations to pack them, 6 blends and 9 stores to place
// them, and no lane crossed.
[[gnu::always_inline]] inline void pack_four(const std::uint8_t* in, std::uint8_t* out) {
    // Spelled out: at -O2 a loop here is not unrolled, and the array goes through the stack.
    const __m256i l[11] = {load32(in),       load32(in + 16),  load32(in + 32), load32(in + 48),
                           load32(in + 64),  load32(in + 80),  load32(in + 96), load32(in + 112),
                           load32(in + 128), load32(in + 144), load32(in + 160)};
    const __m256i normal = two_rows(later_last, later_last);
    const __m256i low_swapped = two_rows(later_first, later_last);
    const __m256i high_swapped = two_rows(later_last, later_first);
    const __m256i place_x = two_rows(whole, split8), place_y = two_rows(split4, shifted);
    // [Q0 Q3 | Q2 Q5] and [Q4 Q1 | Q6 Q9]: pieces 0, 2 and 1, 3.
    const __m256i x0 = pack_groups_x2(_mm256_blend_epi32(l[0], l[1], 0xCC), normal, place_x);
    const __m256i y0 = pack_groups_x2(blend3<0x0C, 0xC0>(l[2], l[0], l[3]), low_swapped, place_y);
    // [Q10 Q7 | Q12 Q15] and [Q8 Q11 | Q16 Q13]: pieces 4, 6 and 5, 7.
    const __m256i x1 = pack_groups_x2(blend3<0x0C, 0xC0>(l[5], l[3], l[6]), low_swapped, place_x);
    const __m256i y1 = pack_groups_x2(blend3<0xCC, 0x30>(l[4], l[5], l[7]), high_swapped, place_y);
    // [Q14 Q17 | Q22 Q19] and [Q18 Q21 | Q20 Q23]: pieces 8, 10 and 9, 11.
    const __m256i x2 = pack_groups_x2(blend3<0xCC, 0x30>(l[7], l[8], l[10]), high_swapped, place_x);
    const __m256i y2 = pack_groups_x2(_mm256_blend_epi32(l[9], l[10], 0xCC), normal, place_y);
    store_four_pieces(out, x0, y0);
    store_four_pieces(out + 48, x1, y1);
    store_four_pieces(out + 96, x2, y2);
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
    const std::uint8_t* next = in + block_size;
    const __m256i l0 = load_lanes(in, next), l1 = load_lanes(in + 12, next + 12),
                  l2 = load_lanes(in + 24, next + 24);
    auto store32 = [](std::uint8_t* p, __m256i v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    };
    const __m256i p0 = unpack_groups_x2(l0), p1 = unpack_groups_x2(l1), p2 = unpack_groups_x2(l2);
    const __m256i first = _mm256_unpacklo_epi64(p0, p1);
    const __m256i second = _mm256_blend_epi32(p2, p0, 0xCC);
    const __m256i third = _mm256_unpackhi_epi64(p1, p2);
    store32(out, _mm256_permute2x128_si256(first, second, 0x20));
    store32(out + 32, _mm256_blend_epi32(third, first, 0xF0));
    store32(out + 64, _mm256_permute2x128_si256(second, third, 0x31));
}

void pack(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    std::size_t r = 0;
    for (; r + 4 <= records; r += 4, in += 4 * record_size, out += 4 * block_size)
        pack_four(in, out);
    pack_loop(in, records - r, out, [](const std::uint8_t* p) {
        auto halves = [p](int first, int second) {
            // Bytes first to first + 7 and second + 8 to second + 15.
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + first));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + second));
            return _mm_blend_epi32(a, b, 0xC);
        };
        return packed_thirds{pack_groups(halves(0, 16)), pack_groups(halves(8, 24)),
                             pack_groups(halves(16, 32))};
    });
}

void unpack(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    // Pairs while another block follows them, to hold the 4 bytes read past them.
    std::size_t r = 0;
    for (; r + 2 < blocks; r += 2, in += 2 * block_size, out += 2 * record_size)
        unpack_two(in, out);
    unpack_loop(in, blocks - r, out);
}

}  // namespace

extern const codec_kernels kernels_avx2 = {pack, unpack, pack_samples_scalar,
                                           unpack_samples_scalar};

}  // namespace vokpak::detail
