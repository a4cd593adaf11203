// 12-bit samples held in uint16 words (native byte order, values 0 to 4095), packed straight into
// the block format and restored from it. A sample s is the byte pair (s >> 4, (s & 15) << 4),
// whose big-endian 16-bit word is s << 4: the pair's 12-bit word code is the sample itself, so a
// block keeps it exactly. 24 samples make one record and pack into one 36-byte block, byte for
// byte the block that vokpak::pack gives for their byte pairs. Nothing is read or written outside
// the two spans.
#pragma once

#include "vokpak/cxx_version.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include "vokpak/block_codec.hpp"
#include "vokpak/export.hpp"

namespace vokpak {

inline constexpr std::size_t samples_per_record = 24;
inline constexpr std::uint16_t max_sample = 4095;

// The bytes of blocks that `samples` samples pack into (whole records only), and the samples
// that `packed_bytes` of blocks restore to (whole blocks only).
[[nodiscard]] constexpr std::size_t packed_samples_size(std::size_t samples) noexcept {
    return samples / samples_per_record * block_size;
}
[[nodiscard]] constexpr std::size_t unpacked_samples_count(std::size_t packed_bytes) noexcept {
    return packed_bytes / block_size * samples_per_record;
}

// What a call over samples did. On an error nothing was written and both counts are 0.
struct samples_result {
    std::size_t samples = 0;  // samples packed (taken, by a stream) or restored
    std::size_t bytes = 0;    // bytes of blocks written (pack) or read (unpack)
    // vokpak::errc::sample_out_of_range for a sample over max_sample; errc::output_too_small
    // when the output cannot hold every whole record's or block's output;
    // std::errc::invalid_argument when the input span and the output to write overlap; for a
    // stream, errc::finished after finish().
    std::error_code error;
    std::size_t bad_index = 0;    // with sample_out_of_range: the first sample over max_sample,
    std::uint16_t bad_value = 0;  // its index in the input span and its value
};

// Packs the samples of every whole record of `samples` (the first
// samples.size() / 24 * 24) into `out`, which must have room for
// packed_samples_size(samples.size()) bytes. The samples after the last whole record are neither
// read nor checked. Fails with sample_out_of_range, having written nothing, when any sample it
// packs is over max_sample.
[[nodiscard]] VOKPAK_API samples_result pack_samples(std::span<const std::uint16_t> samples,
                                                     std::span<std::uint8_t> out) noexcept;
// Restores every whole block of `blocks` into samples in `out`, which must have room for
// unpacked_samples_count(blocks.size()) samples; the bytes after the last whole block are left
// alone. Every sample restored is at most max_sample.
[[nodiscard]] VOKPAK_API samples_result unpack_samples(std::span<const std::uint8_t> blocks,
                                                       std::span<std::uint16_t> out) noexcept;

// The same with a chosen codec path, which gives the same bytes and samples as every other.
// REQUIRES: codec_path_supported(path).
[[nodiscard]] VOKPAK_API samples_result pack_samples(codec_path path,
                                                     std::span<const std::uint16_t> samples,
                                                     std::span<std::uint8_t> out) noexcept;
[[nodiscard]] VOKPAK_API samples_result unpack_samples(codec_path path,
                                                       std::span<const std::uint8_t> blocks,
                                                       std::span<std::uint16_t> out) noexcept;

}  // namespace vokpak
