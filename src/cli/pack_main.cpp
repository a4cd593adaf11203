#include "pack.hpp"
#include "signal_guard.hpp"

int main(int argc, char* argv[]) {
    // First of all, so that every write of the run and after it (the statistics, the help)
    // reports a closed pipe or a file-size limit as the error it is.
    vokpak::cli::catch_write_signals();
    return vokpak::cli::pack_command(argc, argv);
}
