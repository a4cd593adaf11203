// The avx2 path, compiled with -mavx2 and called only when the processor has it. It keeps to
// 128-bit registers: on processors that split 256-bit operations in two, two records per
// register measured slower than one (bench/). What it gains over the ssse3 path is the blend:
// each pair of 8-byte halves comes from two overlapping loads inside the record, which costs
// less than a shuffle of two registers.
#include <immintrin.h>

#include "codec_kernels_128.hpp"
#include "codec_paths.hpp"

namespace vokpak::detail {

void pack_records_avx2(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    pack_loop(in, records, out, [](const std::uint8_t* p) {
        auto halves = [p](int first, int second) {
            // Bytes first to first + 7 and second + 8 to second + 15.
            return _mm_blend_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + first)),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + second)),
                                   0xF0);
        };
        return packed_thirds{pack_groups(halves(0, 16)), pack_groups(halves(8, 24)),
                             pack_groups(halves(16, 32))};
    });
}

void unpack_records_avx2(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    unpack_loop(in, blocks, out);
}

}  // namespace vokpak::detail
