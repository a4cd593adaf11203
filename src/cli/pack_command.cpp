#include <string>
#include <string_view>

#include "console.hpp"
#include "pack.hpp"

namespace vokpak::cli {

int pack_command(int argc, const char* const argv[]) {
    int status = exit_ok;
    print_line("");
    print_line("Vok Compression by Pellikor");
    if (argc <= 1) {
        for (std::string_view line : pack_usage) print_line(line);
    } else {
        // Only the first argument is used, and it is a file name whatever it begins with. The
        // usage line names an outfile, so one given is worth a word on where the data went.
        const std::string input = argv[1];
        status = pack_file(input);
        if (status == exit_ok && argc > 2) {
            std::string reason = "warning: argument ignored";
            if (argc > 3) reason += ", and " + std::to_string(argc - 3) + " more after it";
            report(packer_name, argv[2],
                   reason + "; the packed file is " + shown_name(output_name(input)));
        }
    }
    print_line("");
    if (!standard_output_ok(packer_name)) status = exit_failure;
    return status;
}

}  // namespace vokpak::cli
