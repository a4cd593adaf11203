#include <csignal>

#include "front_end.hpp"

int main(int argc, char* argv[]) {
    // A closed pipe or a file-size limit then shows as a write error that is reported, rather
    // than a silent death half-way through.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return vokpak::cli::pack_command(argc, argv);
}
