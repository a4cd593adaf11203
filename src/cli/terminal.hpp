// What the front ends need of the console, one implementation file per platform
// (terminal_posix.cpp, terminal_win32.cpp): whole lines to a descriptor, and whether a standard
// stream is a terminal and how wide.
#pragma once

#include <cstddef>
#include <string_view>

namespace vokpak::cli {

inline constexpr int standard_input = 0;
inline constexpr int standard_output = 1;
inline constexpr int standard_error = 2;

// Writes all of `bytes` to the open descriptor `fd`: in one call where the system takes it
// whole, as it does for a line on a terminal, a pipe or a file, so that the lines of processes
// sharing the descriptor never mix. Returns 0, or the system's error of the write that failed.
// On POSIX systems async-signal-safe, so that a signal handler may call it; on Windows, where
// it makes a copy of the text for the console first, safe on any thread, the console-control
// handler's among them.
int write_all(int fd, std::string_view bytes) noexcept;

// Whether `fd` is a terminal.
bool is_terminal(int fd) noexcept;

// The width of the terminal at `fd` in characters; 0 when not known.
std::size_t terminal_columns(int fd) noexcept;

}  // namespace vokpak::cli
