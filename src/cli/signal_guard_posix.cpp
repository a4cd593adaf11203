#include <pthread.h>
#include <signal.h>

#include <atomic>

#include "progress.hpp"
#include "signal_guard.hpp"

namespace vokpak::cli {

namespace {

constexpr int last_signal = NSIG - 1;

// The state the handler reads; one guard lives at a time.
std::atomic<const temp_file*> tracked{nullptr};
static_assert(std::atomic<const temp_file*>::is_always_lock_free, "read from a signal handler");
struct sigaction previous[NSIG];
bool installed[NSIG];
sigset_t guarded;
sigset_t mask_before_hold;
bool holding = false;

// Signals whose default action is to stop the process, to ignore the signal, or which cannot be
// caught; every other one ends the process by default, the real-time signals among them.
bool ends_the_process(int sig) {
    switch (sig) {
        case SIGKILL:
        case SIGSTOP:
        case SIGTSTP:
        case SIGTTIN:
        case SIGTTOU:
        case SIGCHLD:
        case SIGCONT:
        case SIGURG:
        case SIGWINCH:
#ifdef SIGINFO
        case SIGINFO:
#endif
            return false;
        default:
            return true;
    }
}

// Raised by the processor for the instruction at hand, rather than sent.
bool is_fault(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGTRAP;
}

extern "C" void clean_up_and_end(int sig, siginfo_t* info, void*) {
    if (const temp_file* t = tracked.load()) t->remove_now();
    wipe_progress_line_now();
    ::sigaction(sig, &previous[sig], nullptr);
    // A fault comes back when the instruction runs again; any other signal is sent again, and
    // acts as before the run once this handler returns, being blocked until then.
    if (!is_fault(sig) || info == nullptr || info->si_code <= 0) ::raise(sig);
}

}  // namespace

signal_guard::signal_guard() noexcept {
    sigemptyset(&guarded);
    for (int sig = 1; sig <= last_signal; ++sig)
        if (ends_the_process(sig)) sigaddset(&guarded, sig);
    struct sigaction action {};
    action.sa_sigaction = clean_up_and_end;
    action.sa_flags = SA_SIGINFO;
    action.sa_mask = guarded;  // one handler at a time
    for (int sig = 1; sig <= last_signal; ++sig) {
        installed[sig] = false;
        // Signals that the system keeps for itself refuse a handler; those stay as they are.
        if (!sigismember(&guarded, sig) || ::sigaction(sig, nullptr, &previous[sig]) != 0) continue;
        if (!(previous[sig].sa_flags & SA_SIGINFO) && previous[sig].sa_handler == SIG_IGN) continue;
        installed[sig] = ::sigaction(sig, &action, nullptr) == 0;
    }
}

signal_guard::~signal_guard() {
    track(nullptr);
    for (int sig = 1; sig <= last_signal; ++sig) {
        if (installed[sig]) ::sigaction(sig, &previous[sig], nullptr);
        installed[sig] = false;
    }
}

void signal_guard::hold() noexcept {
    if (holding) return;
    holding = ::pthread_sigmask(SIG_BLOCK, &guarded, &mask_before_hold) == 0;
}

void signal_guard::track(const temp_file* file) noexcept {
    tracked.store(file);
    if (holding) ::pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
    holding = false;
}

}  // namespace vokpak::cli
