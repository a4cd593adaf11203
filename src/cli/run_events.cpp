/*
 * Decides once, when a run's events are constructed, whether it gets a progress meter, taking the
 * delay from the environment and the width from the terminal.
 */
#include "run_events.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "terminal.hpp"

namespace vokpak::cli {

progress_meter::timing progress_timing_from_environment() {
    progress_meter::timing t;
    if (const char* v = std::getenv("VOKPAK_PROGRESS_DELAY_MS")) {
        unsigned long ms = 0;
        const char* end = v + std::strlen(v);
        const auto [stop, error] = std::from_chars(v, end, ms);
        // The whole value must parse: "250" gives 250 ms, while "250ms", "-1", an empty or an
        // out-of-range value keeps the default.
        if (error == std::errc{} && stop == end && stop != v)
            t.delay = std::chrono::milliseconds(std::min(ms, 1000000000ul));  // no overflow
    }
    return t;
}

run_events::run_events(std::string_view program) {
    // Leaves meter_ empty, so that progress() and finish() do nothing.
    if (!is_terminal(standard_error)) return;
    meter_.emplace(program, standard_error, progress_timing_from_environment(),
                   terminal_columns(standard_error));
}

}  // namespace vokpak::cli
