// What the calls over buffers share: whether two byte ranges overlap, and how many output bytes
// whole units make without overflowing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>

namespace vokpak::detail {

// Whether [a, a + a_size) and [b, b + b_size) share a byte; empty ranges share none. Compared
// through std::less, which orders any two pointers.
inline bool overlap(const std::uint8_t* a, std::size_t a_size, const std::uint8_t* b,
                    std::size_t b_size) noexcept {
    if (a_size == 0 || b_size == 0) return false;
    const std::less<const std::uint8_t*> before;
    return before(a, b + b_size) && before(b, a + a_size);
}

// `units` * `unit_bytes`, or the largest std::size_t when that does not fit.
inline std::size_t saturated_bytes(std::size_t units, std::size_t unit_bytes) noexcept {
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
    return units > most / unit_bytes ? most : units * unit_bytes;
}

}  // namespace vokpak::detail
