#include <string>

#include "front_end.hpp"

namespace vokpak::cli {

int pack_command(int argc, const char* const argv[]) {
    int status = exit_ok;
    print_line("");
    print_line("Vok Compression by Pellikor");
    if (argc <= 1) {
        usage();
    } else {
        // Only the first argument is used, and it is a file name whatever it begins with.
        status = pack_file(std::string(argv[1]));
    }
    print_line("");
    if (!standard_output_ok()) status = exit_failure;
    return status;
}

}  // namespace vokpak::cli
