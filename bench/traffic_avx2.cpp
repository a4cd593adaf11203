// The avx2 path's traffic: four records or two blocks at a time in 256-bit registers, the rest
// as the 128-bit loops go.
#include <immintrin.h>

#include "codec/avx2_loops.hpp"
#include "traffic.hpp"
#include "traffic_128.hpp"

namespace bench {
namespace {

// A load of its own instruction, as the path makes it.
__m256i load32(const std::uint8_t* p) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    asm("" : "+x"(v));
    return v;
}

inline void loaded(__m256i v) {
    asm volatile("" : : "x"(v));
}

// The three stores of four pieces: 32 bytes at 16, 32 at 0, 8 at 16.
inline void store_four_pieces(std::uint8_t* out, __m256i x, __m256i y) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), x);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), y);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(y));
}

// Four records' eleven loads and nine stores.
[[gnu::always_inline]] inline void pack_four(const std::uint8_t* in, std::uint8_t* out) {
    const __m256i l[11] = {load32(in),       load32(in + 16),  load32(in + 32), load32(in + 48),
                           load32(in + 64),  load32(in + 80),  load32(in + 96), load32(in + 112),
                           load32(in + 128), load32(in + 144), load32(in + 160)};
    loaded(l[1]), loaded(l[3]), loaded(l[6]), loaded(l[8]), loaded(l[10]);
    store_four_pieces(out, l[0], l[2]);
    store_four_pieces(out + 48, l[5], l[4]);
    store_four_pieces(out + 96, l[7], l[9]);
}

// Two blocks' three lane-pair loads, then three 32-byte stores.
void unpack_two(const std::uint8_t* in, std::uint8_t* out) {
    const std::uint8_t* next = in + block_size;
    auto lanes = [](const std::uint8_t* low, const std::uint8_t* high) {
        return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high),
                                   reinterpret_cast<const __m128i*>(low));
    };
    const __m256i l0 = lanes(in, next), l1 = lanes(in + 12, next + 12),
                  l2 = lanes(in + 24, next + 24);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), l0);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), l1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), l2);
}

void avx2_pack_traffic(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    const auto four = [](const std::uint8_t* from, std::uint8_t* to) { pack_four(from, to); };
    vokpak::detail::pack_by_four(in, records, out, four, [](const std::uint8_t* p) {
        // Bytes first to first + 7 and second + 8 to second + 15: two loads, one kept.
        auto halves = [p](int first, int second) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + first));
            bench::loaded(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + second)));
            return a;
        };
        return thirds{halves(0, 16), halves(8, 24), halves(16, 32)};
    });
}

void avx2_unpack_traffic(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    vokpak::detail::unpack_by_two(
        in, blocks, out, [](const std::uint8_t* from, std::uint8_t* to) { unpack_two(from, to); },
        [](const std::uint8_t* from, std::uint8_t* to) { unpack_one(from, to); });
}

}  // namespace

extern const traffic traffic_avx2 = {avx2_pack_traffic, avx2_unpack_traffic};

}  // namespace bench
