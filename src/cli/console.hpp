// The console of both tools, vokpak and vokunpak: their lines on standard output and standard
// error and their exit statuses, over the library, which never prints. A line that names the
// tool takes the program's name from its caller.
#pragma once

#include <string>
#include <string_view>

namespace vokpak::cli {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;  // arguments that vokunpak cannot use

// How the lines on standard error name the standard streams.
inline constexpr std::string_view standard_input_name = "standard input";
inline constexpr std::string_view standard_output_name = "standard output";

// One line on standard output, ended by a newline, in one write.
void print_line(std::string_view text);
// One line of text on standard error, ended by a newline, in one write.
void print_error_line(std::string_view text);
// `name` as the lines on standard error show it: as it is when it holds nothing but printable
// ASCII and whole UTF-8 characters, and otherwise quoted as shells and coreutils write it,
// $'...' with each control byte (below 0x20, 0x7F, and the C1 controls U+0080 to U+009F), each
// byte of no valid UTF-8 character, and the backslash and quote escaped ("a\nb" shows as
// $'a\nb'), so that the line stays one line, sends the terminal nothing but text, and can be
// pasted back into a shell.
std::string shown_name(std::string_view name);
// One line "PROGRAM: NAME: REASON" on standard error, NAME as shown_name() gives it.
void report(std::string_view program, std::string_view name, std::string_view reason);
// Whether every line so far reached standard output; when not, reports it on standard error in
// PROGRAM's name.
bool standard_output_ok(std::string_view program);

}  // namespace vokpak::cli
