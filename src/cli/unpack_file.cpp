#include "console.hpp"
#include "file_run.hpp"
#include "terminal.hpp"
#include "unpack.hpp"

namespace vokpak::cli {

namespace {

// "-" alone is the standard stream; any other argument names a file ("./-" one named "-").
file_endpoint endpoint_of(const std::string& argument) {
    return argument == "-" ? file_endpoint::standard_stream() : file_endpoint::file(argument);
}

}  // namespace

int unpack_file(const std::string& input, const std::string& output) {
    const file_endpoint to = endpoint_of(output);
    // Records are binary data, which would only garble a terminal: none gets them, and the
    // input is not even opened.
    if (to.standard && is_terminal(standard_output)) {
        report(unpacker_name, standard_output_name,
               "is a terminal; records are not written to one");
        return exit_failure;
    }
    return run_file_operation(unpacker_name, endpoint_of(input), to, &unpack_file_to,
                              &describe_unpack_failure)
               ? exit_ok
               : exit_failure;
}

}  // namespace vokpak::cli
