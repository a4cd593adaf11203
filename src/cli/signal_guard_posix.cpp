#include <pthread.h>
#include <signal.h>
#include <unistd.h>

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

// Every signal that ends the process by default: those a guard catches.
sigset_t ending_signals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig = 1; sig <= last_signal; ++sig)
        if (ends_the_process(sig)) sigaddset(&set, sig);
    return set;
}

// Raised by the processor for the instruction at hand, rather than sent.
bool is_fault(int sig) {
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGTRAP;
}

// Whether the system sent `info`'s signal for a write of this process: it sends it as though
// the process had sent it to itself, where one sent by another process carries that one's id.
bool sent_for_own_write(const siginfo_t* info) {
    return info != nullptr && info->si_code == SI_USER && info->si_pid == ::getpid();
}

// Removes the tracked temporary file, if any, and wipes the progress line. Async-signal-safe.
void clean_up() noexcept {
    if (const temp_file* t = tracked.load()) t->remove_now();
    wipe_progress_line_now();
}

// SIGPIPE and SIGXFSZ, which the system sends a process whose write goes to a pipe that nobody
// reads or past the file-size limit, for the whole life of the process. The system's own is
// dropped, so that the write fails with EPIPE or EFBIG and is reported as any failed write; one
// sent by another process cleans up as a guard does and ends the process by its default action.
extern "C" void on_write_signal(int sig, siginfo_t* info, void*) {
    if (sent_for_own_write(info)) return;
    clean_up();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(sig, &default_action, nullptr);
    // Blocked until this handler returns; it then acts by its default.
    ::raise(sig);
}

// Whether `action` is the one catch_write_signals() installs.
bool handled_for_writes(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == on_write_signal;
}

extern "C" void clean_up_and_end(int sig, siginfo_t* info, void*) {
    clean_up();
    ::sigaction(sig, &previous[sig], nullptr);
    // A fault comes back when the instruction runs again; any other signal is sent again, and
    // acts as before the run once this handler returns, being blocked until then.
    if (!is_fault(sig) || info == nullptr || info->si_code <= 0) ::raise(sig);
}

}  // namespace

void catch_write_signals() noexcept {
    struct sigaction action {};
    action.sa_sigaction = on_write_signal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    action.sa_mask = ending_signals();  // one handler at a time, as the guard's
    for (int sig : {SIGPIPE, SIGXFSZ}) {
        struct sigaction before {};
        if (::sigaction(sig, nullptr, &before) != 0) continue;
        if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &action, nullptr);
    }
}

signal_guard::signal_guard() noexcept {
    guarded = ending_signals();
    struct sigaction action {};
    action.sa_sigaction = clean_up_and_end;
    action.sa_flags = SA_SIGINFO;
    action.sa_mask = guarded;  // one handler at a time
    for (int sig = 1; sig <= last_signal; ++sig) {
        installed[sig] = false;
        // Signals that the system keeps for itself refuse a handler; those stay as they are.
        if (!sigismember(&guarded, sig) || ::sigaction(sig, nullptr, &previous[sig]) != 0) continue;
        if (!(previous[sig].sa_flags & SA_SIGINFO) && previous[sig].sa_handler == SIG_IGN) continue;
        // SIGPIPE and SIGXFSZ under catch_write_signals(), whose handler does the guard's part.
        if (handled_for_writes(previous[sig])) continue;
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
