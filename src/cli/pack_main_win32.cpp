#include "pack.hpp"
#include "start_win32.hpp"

// The wide entry point: the command line reaches the tool in UTF-16, whatever the code page.
extern "C" int wmain(int argc, wchar_t* argv[]) {
    return vokpak::cli::start(argc, argv, &vokpak::cli::pack_command);
}
