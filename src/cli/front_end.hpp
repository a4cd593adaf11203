// The command-line front end: every console text and exit status of the tool lives here, over
// the library, which never prints.
#pragma once

#include <string>
#include <string_view>

namespace vokpak::cli {

inline constexpr int exit_ok = 0;
inline constexpr int exit_failure = 1;

// One line on standard output, ended by a newline and a flush.
void print_line(std::string_view text);
// One line "PROGRAM: NAME: REASON" on standard error.
void report(std::string_view program, std::string_view name, std::string_view reason);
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

// Packs `input` into the file named by output_name(input) and prints the statistics lines, or
// reports the failure. Returns the exit status.
int pack_file(const std::string& input);

}  // namespace vokpak::cli
