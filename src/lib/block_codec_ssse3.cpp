// The ssse3 path, compiled with -mssse3 and called only when the processor has it.
#include "codec_kernels_128.hpp"
#include "codec_paths.hpp"

namespace vokpak::detail {

// Packs and restores records with 128-bit registers, leaving the walk over the units to pack_loop
// and unpack_loop. Packing hands pack_loop a step that reads one 48-byte record and returns its
// packed thirds; restoring passes no step of its own.
void pack_records_ssse3(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    pack_loop(in, records, out, [](const std::uint8_t* p) {
        // The float casts change only the type, so that _mm_shuffle_ps can join halves of two
        // registers in one instruction.
        const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        const __m128 b =
            _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        const __m128 c =
            _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
        // Bytes 0-7 with 24-31, 8-15 with 32-39, 16-23 with 40-47.
        return packed_thirds{
            pack_groups(_mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 1, 0)))),
            pack_groups(_mm_castps_si128(_mm_shuffle_ps(a, c, _MM_SHUFFLE(1, 0, 3, 2)))),
            pack_groups(_mm_castps_si128(_mm_shuffle_ps(b, c, _MM_SHUFFLE(3, 2, 1, 0))))};
    });
}

void unpack_records_ssse3(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    unpack_loop(in, blocks, out);
}

}  // namespace vokpak::detail
