/*
 * Passes the platform layer's path and text helpers on to the library's callers unchanged; the
 * conversions that involve wide strings exist only on Windows.
 */
#include "vokpak/file_names.hpp"

#include "platform/platform.hpp"
#ifdef _WIN32
#include "platform/win32_text.hpp"
#endif

namespace vokpak {

std::size_t last_component(std::string_view path) noexcept {
    return platform::last_component(path);
}

#ifdef _WIN32
std::wstring widen(std::string_view text) {
    return platform::widen(text);
}

std::string narrow(std::wstring_view text) {
    return platform::narrow(text);
}

std::wstring system_path(std::string_view path) {
    return platform::system_path(path);
}
#endif

}  // namespace vokpak
