// Bit-level file streams: a file seen as a sequence of bits, the most significant bit of each
// byte first. Each stream owns one standard file stream in binary mode and exchanges single
// bytes with it; batching is left to that file stream's own buffer.
//
// Failures never throw and are never printed: a file that does not open shows as reads that
// return false and writes that are silently lost. Callers that must know ask `open`'s result
// or the file stream's state through `good()`.
#pragma once

#include "vokpak/cxx_version.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "vokpak/export.hpp"

namespace vokpak {

// Entry n has its low n bits set, for n = 0 to 32.
inline constexpr std::array<std::uint32_t, 33> low_mask = [] {
    std::array<std::uint32_t, 33> m{};
    for (std::size_t n = 1; n <= 32; ++n) m[n] = (m[n - 1] << 1) | 1u;
    return m;
}();

// Entry 0 is 0; entry p (1 to 22) has bit number p - 1 set.
inline constexpr std::array<std::uint32_t, 23> bit_value = [] {
    std::array<std::uint32_t, 23> v{};
    for (std::size_t p = 1; p <= 22; ++p) v[p] = 1u << (p - 1);
    return v;
}();

// The bit of `value` at bit number position - 1, left in place; position 0 yields 0.
// REQUIRES: 0 <= position <= 22.
[[nodiscard]] VOKPAK_API std::int32_t testbit(std::int32_t value, std::int32_t position);

// Appends groups of 0 to 32 bits to a file. A byte goes to the file stream as soon as its eighth
// bit arrives; a partial last byte is completed with zero bits by flush(), close() and the
// destructor. Not copyable.
class VOKPAK_API obstream {
  public:
    // Holds no file: writes are lost until open().
    obstream() = default;
    // Creates or truncates `name` (a new file gets 0664 less the umask). Success is not reported.
    explicit obstream(const std::string& name);
    ~obstream();
    obstream(const obstream&) = delete;
    obstream& operator=(const obstream&) = delete;

    // Flushes and releases the held file stream, then opens `name` as the constructor does.
    // Returns whether the new file stream is good.
    bool open(const std::string& name);
    // Appends the low `count` bits of `value`, most significant first; higher bits are ignored.
    // REQUIRES: 0 <= count <= 32.
    void write(std::int32_t count, std::int32_t value);
    // Completes a pending partial byte with zero bits and hands it to the file stream.
    void flush();
    // flush(), then closes the file stream, which stays held until destruction or open().
    void close();

    // True when a file stream is held and is in a good state.
    [[nodiscard]] bool good() const { return file && file->good(); }
    // Bits written but not yet handed to the file stream as part of a byte: 0 to 7.
    [[nodiscard]] std::int32_t bits_pending() const { return 8 - bits_free; }

  private:
    void put_byte(std::uint32_t byte);

    std::unique_ptr<std::ofstream> file;
    std::uint32_t buffer = 0;
    std::int32_t bits_free = 8;
};

// Takes groups of 0 to 32 bits from a file. A byte is fetched only when a read needs more bits
// than are buffered. Not copyable.
class VOKPAK_API ibstream {
  public:
    // Holds no file: reads return false until open().
    ibstream() = default;
    // Opens `name` for reading; a missing file is not created. Success is not reported.
    explicit ibstream(const std::string& name);
    virtual ~ibstream();
    ibstream(const ibstream&) = delete;
    ibstream& operator=(const ibstream&) = delete;

    // Releases the held file stream, opens `name` and resets. Returns whether it is good.
    bool open(const std::string& name);
    // Delivers the next `count` bits right-aligned in `value`, the first of them highest.
    // Returns false when no file stream is held or the file ends first; then `value` holds the
    // bits gathered so far in their final places, zeros below, and the bit buffer is emptied.
    // REQUIRES: 0 <= count <= 32.
    bool read(std::int32_t count, std::int32_t& value);
    // Drops the buffered bits: the next read that needs bits starts on a fresh byte.
    void reset();
    // Clears the file stream's error state, seeks to byte 0 and resets.
    void rewind();
    // Closes the file stream; bits already buffered can still be read.
    void close();

    // True when a file stream is held and is in a good state: no read has hit the end, none failed.
    [[nodiscard]] bool good() const { return file && file->good(); }
    // Bits fetched from the file stream and not yet delivered by read(): 0 to 7.
    [[nodiscard]] std::int32_t bits_buffered() const { return bits_left; }

  private:
    std::unique_ptr<std::ifstream> file;
    std::int32_t buffer = 0;
    std::int32_t bits_left = 0;
};

}  // namespace vokpak
