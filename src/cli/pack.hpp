// The front end of vokpak, which packs a file of records: its console texts and exit statuses,
// on the console that both tools share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vokpak::cli {

inline constexpr std::string_view packer_name = "vokpak";

// The lines of the usage text, which follow the banner.
inline constexpr std::string_view pack_usage[] = {
    "Usage: ",
    "vokpak infile.obj outfile.zvk",
};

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
// reports on standard error why not. Returns the exit status.
int pack_file(const std::string& input);

// The whole tool over its arguments (argv[0] is the program): the banner, then the usage text
// or the packing of argv[1], then the closing empty line. Returns the exit status.
// REQUIRES: argv[1] to argv[argc - 1] point to strings.
int pack_command(int argc, const char* const argv[]);

}  // namespace vokpak::cli
