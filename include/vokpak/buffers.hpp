// Packing and restoring over spans of memory: every whole unit of the input (a 48-byte record,
// or a 36-byte block), all at once, into an output span that must hold all of it. Nothing is read
// or written outside the two spans; bytes after the last whole unit are left alone, and the
// result says how many bytes each side moved.
#pragma once

#include "vokpak/cxx_version.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include "vokpak/export.hpp"

namespace vokpak {

// What a call over buffers did. On an error nothing was read or written (both counts 0).
struct buffer_result {
    std::size_t bytes_read = 0;     // input bytes used: whole units only
    std::size_t bytes_written = 0;  // output bytes written
    // vokpak::errc::output_too_small when the output cannot hold every whole unit's output
    // (checked first); std::errc::invalid_argument when the input span (its bytes after the
    // last whole unit too) shares a byte with the bytes to write, the first bytes_written bytes
    // of the output span. The rest of the output span is not written and may hold the input.
    std::error_code error;
};

// Packs every whole record of `in` into `out`, which must have room for
// packed_size(in.size()) bytes.
[[nodiscard]] VOKPAK_API buffer_result pack(std::span<const std::uint8_t> in,
                                            std::span<std::uint8_t> out) noexcept;

// Restores every whole block of `in` into `out`, which must have room for
// unpacked_size(in.size()) bytes: first bytes exact, the high half of every second byte in place
// and its low half 0.
[[nodiscard]] VOKPAK_API buffer_result unpack(std::span<const std::uint8_t> in,
                                              std::span<std::uint8_t> out) noexcept;

}  // namespace vokpak
