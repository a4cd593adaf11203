// Packing and restoring input that arrives in pieces of any size, from one byte to gigabytes:
// a vokpak::packer takes records, a vokpak::unpacker blocks. Each update converts the whole units
// that its piece completes and keeps the bytes of an incomplete one, inside the object, for the
// next; nothing is allocated. finish() ends the stream and tells how many bytes followed the last
// whole unit. The whole units of a piece are converted straight from it, without a copy, so that
// large pieces go at the speed of one call over the whole buffer. An object is used by one
// thread at a time; separate objects are independent.
#pragma once

#include "vokpak/cxx_version.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "vokpak/block_codec.hpp"
#include "vokpak/buffers.hpp"
#include "vokpak/export.hpp"

namespace vokpak {

// packer and unpacker have the same calls over their units, in two classes with members of
// their own (their names and layout are the library's ABI):
//
// update(in, out): converts the whole units that `in` completes, with the bytes held from
// earlier pieces, into `out`, and holds the bytes of a unit that `in` leaves incomplete. On
// success every byte of `in` is taken (bytes_read == in.size()). Fails, taking and writing
// nothing, with vokpak::errc::output_too_small when `out` is smaller than output_size(in.size()),
// with std::errc::invalid_argument when `in` (every byte of it) shares a byte with the bytes to
// be written, the first output_size(in.size()) bytes of `out` (the rest of `out` is not written
// and may hold `in`), and with
// vokpak::errc::finished after finish().
// finish(): ends the stream, so that later updates fail until reset(). Returns the bytes held
// after the last whole unit, which are not converted; calling it again returns the same.
// reset(): drops any held bytes and starts a new stream.
// output_size(input_bytes): the bytes an update with `input_bytes` bytes writes, those of the
// units it completes (the largest std::size_t when that many could not be addressed).
// held(): bytes of an incomplete unit held, 0 to input_unit - 1.

// Takes 48-byte records in pieces and gives their 36-byte blocks; finish() returns the bytes
// after the last whole record (0 to 47).
class VOKPAK_API packer {
  public:
    static constexpr std::size_t input_unit = record_size;
    static constexpr std::size_t output_unit = block_size;
    [[nodiscard]] buffer_result update(std::span<const std::uint8_t> in,
                                       std::span<std::uint8_t> out) noexcept;
    std::size_t finish() noexcept;
    void reset() noexcept;
    [[nodiscard]] std::size_t output_size(std::size_t input_bytes) const noexcept;
    [[nodiscard]] std::size_t held() const noexcept { return held_; }
    [[nodiscard]] bool finished() const noexcept { return finished_; }

  private:
    std::array<std::uint8_t, input_unit> unit_{};
    std::size_t held_ = 0;
    bool finished_ = false;
};

// Takes 36-byte blocks in pieces and gives their 48-byte records: first bytes exact, the high
// half of every second byte in place and its low half 0. finish() returns the bytes after the
// last whole block (0 to 35): a packed stream is whole when it is 0.
class VOKPAK_API unpacker {
  public:
    static constexpr std::size_t input_unit = block_size;
    static constexpr std::size_t output_unit = record_size;
    [[nodiscard]] buffer_result update(std::span<const std::uint8_t> in,
                                       std::span<std::uint8_t> out) noexcept;
    std::size_t finish() noexcept;
    void reset() noexcept;
    [[nodiscard]] std::size_t output_size(std::size_t input_bytes) const noexcept;
    [[nodiscard]] std::size_t held() const noexcept { return held_; }
    [[nodiscard]] bool finished() const noexcept { return finished_; }

  private:
    std::array<std::uint8_t, input_unit> unit_{};
    std::size_t held_ = 0;
    bool finished_ = false;
};

}  // namespace vokpak
