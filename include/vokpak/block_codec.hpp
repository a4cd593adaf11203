// The block codec: whole 48-byte records packed into 36-byte blocks over memory buffers.
// Block byte 3j, 3j+1, 3j+2 (j = 0 to 11) hold pair j and pair j + 12 of the record:
//   R[2j] | R[2j+1] high half, R[2j+24] high half | R[2j+24] low half, R[2j+25] high half.
// The low half of every second byte of a pair is dropped.
//
// Several implementations ("paths") produce identical bytes; the scalar path is the reference
// and the fallback. Each path is built into the library for the processors it is written for,
// and run only where the processor has the instruction sets it needs; the fastest such path is
// chosen once and cached. Every path keeps to the same contract: it reads no byte outside its input
// and writes none outside its output, whatever the length or alignment of the buffers.
#pragma once

#include "vokpak/cxx_version.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

#include "vokpak/export.hpp"

namespace vokpak {

inline constexpr std::size_t record_size = 48;
inline constexpr std::size_t block_size = 36;

// Bytes of packed output for `input_bytes` of input: trailing bytes after the last whole
// record are not packed.
[[nodiscard]] constexpr std::uint64_t packed_size(std::uint64_t input_bytes) {
    return input_bytes / record_size * block_size;
}

// Bytes of records restored from `packed_bytes` of blocks; bytes after the last whole block
// are not restored. The largest std::uint64_t where the count would not fit in one (from about
// 13.8 EB of blocks on), as the streams' output_size saturates.
[[nodiscard]] constexpr std::uint64_t unpacked_size(std::uint64_t packed_bytes) {
    const std::uint64_t blocks = packed_bytes / block_size;
    constexpr std::uint64_t most = ~std::uint64_t{0};
    return blocks > most / record_size ? most : blocks * record_size;
}

// The block codec's paths. Each keeps its value for good, since programs built against an older
// library pass it; the library's own list of paths is held to these when it is built.
enum class codec_path {
    scalar = 0,
    ssse3 = 1,
    avx2 = 2,
    neon = 3,
    avx512vbmi = 4,
    wasm_simd128 = 5
};

// Every path, fastest first; the last, scalar, runs anywhere. Whether a path is built into this
// library and runs on this processor is codec_path_supported's answer.
[[nodiscard]] VOKPAK_API std::span<const codec_path> codec_paths() noexcept;
// The path's name, its enumerator's ("scalar", "avx2", ...); "unknown" for a value that
// names no path.
[[nodiscard]] VOKPAK_API const char* codec_path_name(codec_path path) noexcept;
// True when the path is compiled into this library and the processor can run it.
[[nodiscard]] VOKPAK_API bool codec_path_supported(codec_path path) noexcept;
// The first supported path of codec_paths(); detected on the first call and cached.
[[nodiscard]] VOKPAK_API codec_path active_codec_path() noexcept;

// Packs `records` whole records from `in` into `out` with the active path.
// REQUIRES: `in` holds records * 48 bytes, `out` has room for records * 36 bytes, and the two
// do not overlap. Reads nothing past the input and writes nothing past the output.
VOKPAK_API void pack_records(const std::uint8_t* in, std::size_t records,
                             std::uint8_t* out) noexcept;
// The same with a chosen path. REQUIRES: codec_path_supported(path).
VOKPAK_API void pack_records(codec_path path, const std::uint8_t* in, std::size_t records,
                             std::uint8_t* out) noexcept;

// A conversion of whole units over buffers, such as pack_records: what the file engine
// converts with, as the calls over spans and the streams do.
struct unit_codec {
    std::size_t input_unit;   // bytes of one input unit
    std::size_t output_unit;  // bytes it becomes
    // REQUIRES: `in` holds units * input_unit bytes, `out` room for units * output_unit, no
    // overlap.
    void (*convert)(const std::uint8_t* in, std::size_t units, std::uint8_t* out) noexcept;
};

}  // namespace vokpak

namespace vokpak {

// Restores `blocks` whole blocks from `in` to records in `out`: every first byte exact, the high
// half of every second byte in place and its low half 0.
// REQUIRES: `in` holds blocks * 36 bytes, `out` has room for blocks * 48 bytes, and the two do
// not overlap. Reads nothing past the input and writes nothing past the output.
VOKPAK_API void unpack_records(const std::uint8_t* in, std::size_t blocks,
                               std::uint8_t* out) noexcept;
// The same with a chosen path. REQUIRES: codec_path_supported(path).
VOKPAK_API void unpack_records(codec_path path, const std::uint8_t* in, std::size_t blocks,
                               std::uint8_t* out) noexcept;

// Packing (records into blocks) and restoring (blocks into records) as unit codecs.
inline constexpr unit_codec packing_codec{record_size, block_size, &pack_records};
inline constexpr unit_codec restoring_codec{block_size, record_size, &unpack_records};

}  // namespace vokpak
