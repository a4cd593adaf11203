// Keeps a run from leaving anything behind when a signal ends the process (on Windows: Ctrl-C,
// Ctrl-Break or the console closing): while a guard lives, every such signal first removes the
// run's temporary file, if it has a name, and wipes the progress line, then ends the process as
// it would have ended without the guard. A signal that the parent set to be ignored stays
// ignored. One implementation file per platform (signal_guard_posix.cpp, signal_guard_win32.cpp).
#pragma once

#include "vokpak/file_engine.hpp"

namespace vokpak::cli {

class signal_guard {
  public:
    // Installs the handlers. REQUIRES: no other guard lives in the process.
    signal_guard() noexcept;
    // Puts back what the signals did before.
    ~signal_guard();
    signal_guard(const signal_guard&) = delete;
    signal_guard& operator=(const signal_guard&) = delete;

    // Holds the signals back until the next track(), so that none arrives while a temporary
    // file is being made or named and not yet tracked.
    void hold() noexcept;
    // The temporary file to remove from now on (null when there is none), and the end of a
    // hold(): a signal held back meanwhile acts now.
    // REQUIRES: `file` stays valid until it is replaced by the next track().
    void track(const temp_file* file) noexcept;
};

#ifndef _WIN32
// For the rest of the process's life: a write to a pipe that nobody reads, or past the file-size
// limit, fails with its error (EPIPE, EFBIG) for the caller to report, rather than ending the
// process by the SIGPIPE or SIGXFSZ that the system sends the writer. The same signals sent by
// another process end it as every other signal does, a guard's clean-up first while one lives.
// A signal that the parent set to be ignored stays ignored.
// REQUIRES: called at start-up, before any write and any guard.
void catch_write_signals() noexcept;
#endif

}  // namespace vokpak::cli
