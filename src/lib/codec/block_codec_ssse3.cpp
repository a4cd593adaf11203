// The ssse3 path, one record or block at a time through the 128-bit steps of
// codec_kernels_128.hpp. Pack reads inside the record and writes 4 bytes past its block (the
// next block's start), the last record through a local buffer; unpack reads 4 bytes past the
// block (the next block's start), the last block from a local buffer, and writes only the
// record.
#include "codec/codec_kernels_128.hpp"
#include "codec/codec_paths.hpp"

namespace vokpak::detail {
namespace {

void pack(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    pack_loop(in, records, out, [](const std::uint8_t* p) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        // Bytes 0-7 with 24-31, 8-15 with 32-39, 16-23 with 40-47.
        const __m128 fa = _mm_castsi128_ps(a), fb = _mm_castsi128_ps(b), fc = _mm_castsi128_ps(c);
        return packed_thirds{
            pack_groups(_mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 2, 1, 0)))),
            pack_groups(_mm_castps_si128(_mm_shuffle_ps(fa, fc, _MM_SHUFFLE(1, 0, 3, 2)))),
            pack_groups(_mm_castps_si128(_mm_shuffle_ps(fb, fc, _MM_SHUFFLE(3, 2, 1, 0))))};
    });
}

}  // namespace

extern const codec_kernels kernels_ssse3 = {pack, unpack_loop, pack_samples_scalar,
                                            unpack_samples_scalar};

}  // namespace vokpak::detail
