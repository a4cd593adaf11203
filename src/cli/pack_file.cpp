/*
 * Runs the packing engine on one named file, then derives the statistics and any warning from the
 * byte count it returns.
 */
#include <string>

#include "console.hpp"
#include "file_run.hpp"
#include "pack.hpp"

namespace vokpak::cli {

int pack_file(const std::string& input) {
    const std::string output = output_name(input);
    const auto r =
        run_file_operation(packer_name, file_endpoint::file(input), file_endpoint::file(output),
                           &pack_file_to, &describe_failure);
    // run_file_operation() has already reported the failure.
    if (!r) return exit_failure;
    for (const auto& line : statistics_lines(r->bytes_read)) print_line(line);
    // The warning goes to standard error and leaves the exit status at success.
    if (const auto warning = trailing_warning(r->bytes_read); !warning.empty()) {
        report(packer_name, input, warning);
    }
    return exit_ok;
}

}  // namespace vokpak::cli
