/*
 * Prints the packer's usage text as two separate lines.
 */
#include "front_end.hpp"

namespace vokpak::cli {

void usage() {
    print_line("Usage: ");
    print_line("vokpak infile.obj outfile.zvk");
}

}  // namespace vokpak::cli
