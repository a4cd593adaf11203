// Text at the Windows boundary: the program keeps names and messages in UTF-8, the system takes
// and gives UTF-16. Windows builds only; the functions live in win32.cpp.
#pragma once

#include <string>
#include <string_view>

namespace vokpak::platform {

// UTF-8 to UTF-16. Bytes that are not UTF-8 become U+FFFD.
std::wstring widen(std::string_view text);
// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string narrow(std::wstring_view text);

// The name the wide file calls take for the UTF-8 `path`: the path itself, or, when it is long
// enough to meet the system's old 260-character limit, its full form behind the \\?\ prefix
// (\\?\UNC\ for a network share), which lifts the limit.
std::wstring system_path(std::string_view path);

}  // namespace vokpak::platform
