// The guard on Windows, where Ctrl-C, Ctrl-Break and the console closing reach a console
// process as events handled on a thread of their own, not as signals. The handler removes the
// temporary file and wipes the progress line, then ends the process with the status that the
// system's own handler gives it for these events. An event that the parent set to be ignored
// (Ctrl-C) is not delivered to the handler at all, so it stays ignored.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

#include "progress.hpp"
#include "signal_guard.hpp"

namespace vokpak::cli {

namespace {

std::atomic<const temp_file*> tracked{nullptr};
// Taken by hold() until the next track(), and by the handler while it cleans up, so that an
// event never acts between the making of a temporary file and its tracking.
SRWLOCK busy = SRWLOCK_INIT;
bool holding = false;  // by the guard's own thread

BOOL WINAPI clean_up(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            break;
        default:
            return FALSE;
    }
    // Never released: the run must not name or commit the file once it is removed.
    ::AcquireSRWLockExclusive(&busy);
    if (const temp_file* t = tracked.load()) t->remove_now();
    wipe_progress_line_now();
    ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

}  // namespace

signal_guard::signal_guard() noexcept {
    ::SetConsoleCtrlHandler(clean_up, TRUE);
}

signal_guard::~signal_guard() {
    track(nullptr);
    ::SetConsoleCtrlHandler(clean_up, FALSE);
}

void signal_guard::hold() noexcept {
    if (holding) return;
    ::AcquireSRWLockExclusive(&busy);
    holding = true;
}

void signal_guard::track(const temp_file* file) noexcept {
    tracked.store(file);
    if (holding) ::ReleaseSRWLockExclusive(&busy);
    holding = false;
}

}  // namespace vokpak::cli
