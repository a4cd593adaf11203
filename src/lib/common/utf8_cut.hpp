// Text into a caller's fixed buffer, as the C interface hands it out: NUL-terminated, and cut, if
// it must be, before a UTF-8 character rather than inside one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace vokpak::detail {

// Copies `text` into buffer[0, capacity) with a terminating NUL, cut before the first character
// that does not fit whole; nothing when capacity is 0.
inline void copy_cut(std::string_view text, char* buffer, std::size_t capacity) noexcept {
    if (!buffer || capacity == 0) return;
    std::size_t n = std::min(text.size(), capacity - 1);
    // A cut at a continuation byte (10xxxxxx) backs off to the start of its character.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace vokpak::detail
