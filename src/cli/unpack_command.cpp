/*
 * Sorts the unpacker's command line into help, version, a pair of file names or a usage error; the
 * first two succeed only if standard output is still good afterwards.
 */
#include <string>
#include <string_view>

#include "console.hpp"
#include "unpack.hpp"
#include "vokpak/version.hpp"

namespace vokpak::cli {

int unpack_command(int argc, const char* const argv[]) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        for (std::string_view line : unpack_usage) print_line(line);
        return standard_output_ok(unpacker_name) ? exit_ok : exit_failure;
    }
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        print_line(std::string(unpacker_name) + " " + vokpak::version());
        return standard_output_ok(unpacker_name) ? exit_ok : exit_failure;
    }
    // Two arguments are two file names, whatever they begin with.
    if (argc != 3) {
        // Usage shown for a mistake goes to standard error, keeping redirected output empty.
        for (std::string_view line : unpack_usage) print_error_line(line);
        return exit_usage;
    }
    return unpack_file(argv[1], argv[2]);
}

}  // namespace vokpak::cli
