#include <csignal>

#include "unpack.hpp"

int main(int argc, char* argv[]) {
    // A file-size limit then shows as a write error that is reported, rather than a silent
    // death half-way through; so does a closed pipe on standard output.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return vokpak::cli::unpack_command(argc, argv);
}
