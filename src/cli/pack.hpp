// The front end of vokpak, which packs a file of records: its console texts and exit statuses,
// on the console that both tools share.
#pragma once

#include <string>
#include <string_view>

#include "words/pack_words.hpp"

namespace vokpak::cli {

inline constexpr std::string_view packer_name = "vokpak";

// The lines of the usage text, which follow the banner.
inline constexpr std::string_view pack_usage[] = {
    "Usage: ",
    "vokpak infile.obj outfile.zvk",
};

// Packs `input` into the file named by output_name(input) and prints the statistics lines, or
// reports on standard error why not. Returns the exit status.
int pack_file(const std::string& input);

// The whole tool over its arguments (argv[0] is the program): the banner, then the usage text
// or the packing of argv[1], then the closing empty line. Returns the exit status.
// REQUIRES: argv[1] to argv[argc - 1] point to strings.
int pack_command(int argc, const char* const argv[]);

}  // namespace vokpak::cli
