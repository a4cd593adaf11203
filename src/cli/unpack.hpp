// The front end of vokunpak, which restores the records of a packed file: its console texts and
// exit statuses, on the console that both tools share.
#pragma once

#include <string>
#include <string_view>

namespace vokpak::cli {

inline constexpr std::string_view unpacker_name = "vokunpak";

// The lines of the usage text.
inline constexpr std::string_view unpack_usage[] = {
    "Usage: vokunpak infile.zvk outfile.obj",
    "Restores the 48-byte records of a packed file into a new file.",
};

// Restores the blocks of `input` into the new file `output`, or reports on standard error why
// not. Prints nothing on success. Returns the exit status. An input of "-" is the standard
// input, an output of "-" the standard output, which gets the records as they are restored;
// either is refused when it is a terminal.
int unpack_file(const std::string& input, const std::string& output);

// The whole tool over its arguments (argv[0] is the program): two file names, or --help or
// --version alone. Returns the exit status.
// REQUIRES: argv[1] to argv[argc - 1] point to strings.
int unpack_command(int argc, const char* const argv[]);

}  // namespace vokpak::cli
