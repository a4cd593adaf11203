// File names as the library takes them: UTF-8 on every platform, split into a directory part and
// a last component as the system splits them. On Windows, whose file calls and command line take
// and give UTF-16, also the conversions the library makes at that boundary, for a program that
// hands the library the names it got from the system.
#pragma once

#include "vokpak/cxx_version.hpp"

#include <cstddef>
#include <string>
#include <string_view>

#include "vokpak/export.hpp"

namespace vokpak {

// Where the last component of `path` begins: after the last '/' (on Windows also '\', and a
// drive prefix such as "C:"); 0 when `path` has no directory part. The file engine makes an
// output's temporary file in the directory before it.
[[nodiscard]] VOKPAK_API std::size_t last_component(std::string_view path) noexcept;

#ifdef _WIN32
// UTF-8 to UTF-16. Bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] VOKPAK_API std::wstring widen(std::string_view text);
// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
[[nodiscard]] VOKPAK_API std::string narrow(std::wstring_view text);
// The name the system's wide file calls take for the UTF-8 `path`: the path itself, or, when
// it is long enough to meet the system's old 260-character limit, its full form behind the
// prefix \\?\ (or \\?\UNC\ for a network share), which lifts the limit.
[[nodiscard]] VOKPAK_API std::wstring system_path(std::string_view path);
#endif

}  // namespace vokpak
