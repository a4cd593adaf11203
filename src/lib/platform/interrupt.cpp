// The calling thread's hook for waits cut short by a signal, the same on every platform.
#include <cerrno>

#include "platform/platform.hpp"

namespace vokpak::platform {

namespace {

struct hook_slot {
    interrupt_hook hook = nullptr;
    void* context = nullptr;
};

thread_local hook_slot current;

}  // namespace

interrupt_scope::interrupt_scope(interrupt_hook hook, void* context) noexcept
    : hook_(current.hook), context_(current.context) {
    current = {hook, context};
}

interrupt_scope::~interrupt_scope() {
    current = {hook_, context_};
}

bool give_up_on_interrupt() noexcept {
    if (!current.hook) return false;
    const int saved = errno;
    const bool give_up = current.hook(current.context);
    errno = saved;
    return give_up;
}

}  // namespace vokpak::platform
