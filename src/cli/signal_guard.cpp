#include "signal_guard.hpp"

#include <signal.h>

#include <atomic>

namespace vokpak::cli {

namespace {

std::atomic<const temp_file*> temp{nullptr};
static_assert(std::atomic<const temp_file*>::is_always_lock_free, "read from a signal handler");

extern "C" void remove_temp_and_die(int sig) {
    if (const temp_file* t = temp.load()) t->remove_now();
    // SA_RESETHAND has restored the default action; the signal is blocked until we return,
    // so it ends the process right after.
    ::raise(sig);
}

}  // namespace

void signal_guard::temp_creating() noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : watched) sigaddset(&set, sig);
    blocked = ::sigprocmask(SIG_BLOCK, &set, &unblocked) == 0;
}

void signal_guard::temp_created(const temp_file& file) noexcept {
    temp.store(&file);
    struct sigaction action {};
    action.sa_handler = remove_temp_and_die;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int sig : watched) sigaddset(&action.sa_mask, sig);
    for (int i = 0; i < 3; ++i) {
        if (installed[i]) continue;  // since the file was made; now it has a name
        if (::sigaction(watched[i], nullptr, &previous[i]) != 0) continue;
        if (previous[i].sa_handler == SIG_IGN) continue;
        installed[i] = ::sigaction(watched[i], &action, nullptr) == 0;
    }
    // A signal that came while the file was being made is delivered now, to the handler.
    if (blocked) ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    blocked = false;
}

void signal_guard::temp_released() noexcept {
    temp.store(nullptr);
    for (int i = 0; i < 3; ++i) {
        if (installed[i]) ::sigaction(watched[i], &previous[i], nullptr);
        installed[i] = false;
    }
    // The file could not be made: a signal held back meanwhile now acts as it would have.
    if (blocked) ::sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    blocked = false;
}

signal_guard::~signal_guard() {
    temp_released();
}

}  // namespace vokpak::cli
