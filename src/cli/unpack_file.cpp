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
    const file_endpoint from = endpoint_of(input);
    const file_endpoint to = endpoint_of(output);
    // Records are binary data, which would only garble a terminal: none gets them, and the
    // input is not even opened.
    if (to.standard && is_terminal(standard_output)) {
        report(unpacker_name, standard_output_name,
               "is a terminal; records are not written to one");
        return exit_failure;
    }
    // Nor is a packed file typed: a run would wait in silence, and take whatever came.
    if (from.standard && is_terminal(standard_input)) {
        report(unpacker_name, standard_input_name,
               "is a terminal; give the packed data through a pipe or a file (vokunpak - OUT "
               "< IN.zvk)");
        return exit_failure;
    }
    return run_file_operation(unpacker_name, from, to, &unpack_file_to, &describe_unpack_failure)
               ? exit_ok
               : exit_failure;
}

}  // namespace vokpak::cli
