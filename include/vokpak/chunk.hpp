// The chunk: a run of 16-bit samples as one self-describing piece of bytes, what an array codec
// (a zarr codec, an HDF5 filter) stores for one chunk of an array. A 16-byte header, then the
// payload; all integers little-endian, whatever the processor:
//
//   bytes 0-3   "VK12"               bytes 6-7   0 (reserved)
//   byte  4     version, 1           bytes 8-15  N, the sample count (unsigned 64-bit)
//   byte  5     mode: 0 packed, 1 raw
//
// A packed chunk holds the blocks of the floor(N / 24) whole records of its samples (36 bytes
// each, as pack_samples writes them), then its last N mod 24 samples as 16-bit words. A raw chunk
// holds all N samples as 16-bit words. An encode writes a packed chunk when every sample is at
// most 4095 and a raw one otherwise, so it keeps every bit of any samples and never refuses
// them. A decode refuses, as errc::bad_chunk, any bytes that are not exactly such a chunk.
#pragma once

#include "vokpak/cxx_version.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include "vokpak/export.hpp"

namespace vokpak {

inline constexpr std::size_t chunk_header_size = 16;

// How a chunk holds its samples; the values are those of the header's mode byte.
enum class chunk_mode : std::uint8_t {
    packed = 0,  // every sample at most 4095: whole records as blocks, the rest as words
    raw = 1,     // some sample over 4095: every sample as a word
};

// The most bytes an encode of `samples` samples writes (a raw chunk's size), or the largest
// std::size_t where that does not fit.
[[nodiscard]] constexpr std::size_t chunk_bound(std::size_t samples) noexcept {
    constexpr std::size_t most = ~std::size_t{0};
    return samples > (most - chunk_header_size) / 2 ? most : chunk_header_size + 2 * samples;
}

// What a chunk's header says, once the chunk is known to be whole.
struct chunk_header {
    chunk_mode mode = chunk_mode::packed;
    std::uint64_t samples = 0;  // N
};

// What an encode or decode did. On an error nothing was written.
struct chunk_result {
    std::size_t samples = 0;  // samples encoded, or decoded into the output
    std::size_t bytes = 0;    // chunk bytes written (encode) or read (decode)
    chunk_mode mode = chunk_mode::packed;
    // encode: errc::output_too_small when `out` cannot hold the chunk it makes (never with room
    // for chunk_bound(samples.size())); std::errc::invalid_argument when the samples and the
    // output overlap. decode: errc::bad_chunk for bytes that are no whole chunk,
    // errc::output_too_small when `out` has fewer than N samples' room,
    // std::errc::invalid_argument for an overlap.
    std::error_code error;
};

// Encodes every sample of `samples` (native byte order) as one chunk at the start of `out`.
[[nodiscard]] VOKPAK_API chunk_result encode_chunk(std::span<const std::uint16_t> samples,
                                                   std::span<std::uint8_t> out) noexcept;

// The header of the chunk that `chunk` holds, checked: the magic, the version, the mode, the
// reserved bytes and the size (exactly 16 bytes and the payload that mode and N make). Anything
// else is errc::bad_chunk and a default header.
struct chunk_info_result {
    chunk_header header;
    std::error_code error;
};
[[nodiscard]] VOKPAK_API chunk_info_result chunk_info(std::span<const std::uint8_t> chunk) noexcept;

// Decodes the chunk that `chunk` holds into the first N samples of `out` (native byte order);
// the rest of `out` is left alone.
[[nodiscard]] VOKPAK_API chunk_result decode_chunk(std::span<const std::uint8_t> chunk,
                                                   std::span<std::uint16_t> out) noexcept;

}  // namespace vokpak
