#include "run_events.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

namespace vokpak::cli {

progress_meter::timing progress_timing_from_environment() {
    progress_meter::timing t;
    if (const char* v = std::getenv("VOKPAK_PROGRESS_DELAY_MS")) {
        unsigned long ms = 0;
        const char* end = v + std::strlen(v);
        const auto [stop, error] = std::from_chars(v, end, ms);
        if (error == std::errc{} && stop == end && stop != v)
            t.delay = std::chrono::milliseconds(std::min(ms, 1000000000ul));  // no overflow
    }
    return t;
}

run_events::run_events(std::string_view program) {
    if (!::isatty(STDERR_FILENO)) return;
    struct winsize size {};
    const std::size_t columns = ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    meter_.emplace(program, STDERR_FILENO, progress_timing_from_environment(), columns);
}

}  // namespace vokpak::cli
