// A progress line for long runs: bytes done of the total, the share done and the throughput,
// redrawn in place on one terminal line and wiped at the end, so that nothing of it stays in
// what the terminal shows afterwards. Whether to show it at all (only on a terminal) is the
// caller's choice; this class only draws.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vokpak::cli {

// `bytes` in the largest binary unit that keeps the figure at least 1: "512 B", "1.5 KiB",
// "12.0 MiB", up to EiB; one decimal, rounded to nearest.
std::string byte_size_text(std::uint64_t bytes);

// "PROGRAM: DONE of TOTAL (P%), RATE/s". " of TOTAL (P%)" is left out when `total` is 0 (not
// known) and ", RATE/s" when `elapsed` is not positive. P is rounded down.
std::string progress_text(std::string_view program, std::uint64_t done, std::uint64_t total,
                          std::chrono::nanoseconds elapsed);

// Wipes the line that a meter last drew, if it is still on screen. For the signal guard's
// handler, just before the process ends: on POSIX systems async-signal-safe, on Windows safe on
// the console-control handler's thread, as write_all is.
void wipe_progress_line_now() noexcept;

class progress_meter {
  public:
    using clock = std::chrono::steady_clock;
    struct timing {
        clock::duration delay = std::chrono::seconds(1);  // run time before the line first shows
        clock::duration interval = std::chrono::milliseconds(250);  // least time between redraws
    };

    // Draws on the open file descriptor `fd`, which it does not own; the run starts now. A
    // terminal `columns` wide (0 when not known) gets at most columns - 1 characters, since a
    // line that reaches the edge wraps and could no longer be redrawn in place. `now` reads
    // the clock; tests pass a clock of their own.
    // REQUIRES: `fd` stays open for the meter's lifetime.
    progress_meter(std::string_view program, int fd, timing t, std::size_t columns = 0,
                   clock::time_point (*now)() = &clock::now);
    ~progress_meter();
    progress_meter(const progress_meter&) = delete;
    progress_meter& operator=(const progress_meter&) = delete;

    // The run has read `done` bytes of `total` (0 when not known). Draws only once the delay
    // has passed and the last drawing is at least an interval old.
    void update(std::uint64_t done, std::uint64_t total) noexcept;
    // Wipes the line if it was ever drawn; later updates draw nothing. Also done on destruction.
    void finish() noexcept;

  private:
    std::string program_;
    int fd_;
    timing timing_;
    std::size_t columns_;
    clock::time_point (*now_)();
    clock::time_point start_;
    clock::time_point last_draw_{};
    std::size_t shown_length_ = 0;  // characters of the line on screen; 0 when none
    bool drawn_ = false;            // whether update() ever drew, so that last_draw_ holds
    bool finished_ = false;
};

}  // namespace vokpak::cli
