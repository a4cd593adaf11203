// The console on Windows. Standard output and error are in text mode, as the C runtime leaves
// them: every "\n" goes out as "\r\n". A console gets the text as UTF-16, so that any name shows
// as itself whatever the console's code page; files and pipes get the UTF-8 bytes.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <io.h>

#include <string>

#include "terminal.hpp"
#include "vokpak/file_names.hpp"

namespace vokpak::cli {

namespace {

HANDLE handle_of(int fd) noexcept {
    switch (fd) {
        case standard_input:
            return ::GetStdHandle(STD_INPUT_HANDLE);
        case standard_output:
            return ::GetStdHandle(STD_OUTPUT_HANDLE);
        case standard_error:
            return ::GetStdHandle(STD_ERROR_HANDLE);
        default:  // a descriptor of the C runtime's
            return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    }
}

bool is_console(HANDLE h) noexcept {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

int write_bytes(HANDLE h, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        DWORD n = 0;
        if (!::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr))
            return static_cast<int>(::GetLastError());
        if (n == 0) return ERROR_WRITE_FAULT;
        bytes.remove_prefix(n);
    }
    return 0;
}

int write_console(HANDLE h, std::wstring_view text) noexcept {
    while (!text.empty()) {
        DWORD n = 0;
        if (!::WriteConsoleW(h, text.data(), static_cast<DWORD>(text.size()), &n, nullptr))
            return static_cast<int>(::GetLastError());
        if (n == 0) return ERROR_WRITE_FAULT;
        text.remove_prefix(n);
    }
    return 0;
}

}  // namespace

int write_all(int fd, std::string_view bytes) noexcept {
    const HANDLE h = handle_of(fd);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    // Only the standard streams are in text mode; other descriptors take the bytes as they are.
    const bool text_mode = fd == standard_output || fd == standard_error;
    try {
        std::string text;
        text.reserve(bytes.size() + 8);
        for (char c : bytes) {
            if (c == '\n' && text_mode) text += '\r';
            text += c;
        }
        if (is_console(h)) return write_console(h, widen(text));
        return write_bytes(h, text);
    } catch (...) {
        // No memory for the translated copy: the same bytes a piece at a time.
        char piece[256];
        std::size_t n = 0;
        for (char c : bytes) {
            if (n + 2 > sizeof piece) {
                if (int e = write_bytes(h, std::string_view(piece, n))) return e;
                n = 0;
            }
            if (c == '\n' && text_mode) piece[n++] = '\r';
            piece[n++] = c;
        }
        return write_bytes(h, std::string_view(piece, n));
    }
}

bool is_terminal(int fd) noexcept {
    return is_console(handle_of(fd));
}

std::size_t terminal_columns(int fd) noexcept {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(handle_of(fd), &info)) return 0;
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace vokpak::cli
