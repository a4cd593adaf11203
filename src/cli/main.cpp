#include <csignal>
#include <string>

#include "front_end.hpp"

int main(int argc, char* argv[]) {
    using namespace vokpak::cli;
    // A closed pipe or a file-size limit then shows as a write error that is reported, rather
    // than a silent death half-way through.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);

    int status = exit_ok;
    print_line("");
    print_line("Vok Compression by Pellikor");
    if (argc <= 1) {
        usage();
    } else {
        status = pack_file(std::string(argv[1]));
    }
    print_line("");
    if (!standard_output_ok()) status = exit_failure;
    return status;
}
