// The command-line front end of vokpak: every console text and exit status of the tool lives
// here, over the library, which never prints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vokpak::cli {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;

// One line on standard output, ended by a newline and a flush.
void print_line(std::string_view text);
// `name` as the lines on standard error show it: as it is when it holds no control byte (below
// 0x20, or 0x7F), and otherwise quoted as shells and coreutils write it, $'...' with each
// control byte, backslash and quote escaped ("a\nb" shows as $'a\nb'), so that the line stays
// one line, sends the terminal nothing but text, and can be pasted back into a shell.
std::string shown_name(std::string_view name);
// One line "PROGRAM: NAME: REASON" on standard error, NAME as shown_name() gives it.
void report(std::string_view program, std::string_view name, std::string_view reason);
// One line of text on standard error.
void print_error_line(std::string_view text);
// One line "vokpak: NAME: REASON" on standard error.
inline void report(std::string_view name, std::string_view reason) {
    report("vokpak", name, reason);
}
// Whether every line so far reached standard output; when not, reports it on standard error in
// PROGRAM's name.
bool standard_output_ok(std::string_view program = "vokpak");

// Prints the two usage lines.
void usage();

// The packed file's name: the input name cut at the first '.' of its last path component,
// plus ".zvk", so that the output always lands beside its input.
std::string output_name(const std::string& input);

// The three figures of the statistics lines for `bytes_read` input bytes: the bytes of whole
// byte pairs, three quarters of them rounded up, and the share saved in whole per cent.
struct statistics {
    std::int64_t read;
    std::int64_t written;
    std::int64_t percent;
};
statistics statistics_of(std::uint64_t bytes_read);

// Packs `input` into the file named by output_name(input) and prints the statistics lines, or
// reports the failure. Returns the exit status.
int pack_file(const std::string& input);

// The whole tool over its arguments (argv[0] is the program): the banner, then the usage text
// or the packing of argv[1], then the closing empty line. Returns the exit status.
// REQUIRES: argv[1] to argv[argc - 1] point to strings.
int pack_command(int argc, const char* const argv[]);

}  // namespace vokpak::cli
