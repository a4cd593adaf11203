#include "progress.hpp"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "terminal.hpp"

namespace vokpak::cli {

namespace {

// Long enough for the longest line: a program name cut to 32 characters and three figures.
using line_buffer = char[128];

// Appends to `buf` at `at` as snprintf formats, keeping the result terminated; returns the new
// length. The compiler checks each call's literal format against its arguments.
[[gnu::format(printf, 3, 4)]] std::size_t append(line_buffer& buf, std::size_t at,
                                                 const char* format, ...) {
    if (at >= sizeof buf) return at;
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf + at, sizeof buf - at, format, args);
    va_end(args);
    if (n < 0) return at;
    return std::min(sizeof buf - 1, at + static_cast<std::size_t>(n));
}

// Sizes and rates alike; a double is exact for every count below 1024, the only ones shown
// without a decimal.
std::size_t append_size(line_buffer& buf, std::size_t at, double bytes) {
    static constexpr const char* units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    if (bytes < 1024) return append(buf, at, "%.0f B", bytes);
    double value = bytes / 1024;
    int unit = 0;
    // Rounding to one decimal may reach 1024.0; that figure is shown in the next unit.
    while (value >= 1024 - 0.05 && unit < 5) {
        value /= 1024;
        ++unit;
    }
    return append(buf, at, "%.1f %s", value, units[unit]);
}

// a * x as a 128-bit number in two 64-bit halves, for a < 2^32.
struct wide {
    std::uint64_t high, low;
    friend bool operator<=(const wide& l, const wide& r) {
        return l.high != r.high ? l.high < r.high : l.low <= r.low;
    }
};
wide times(std::uint32_t a, std::uint64_t x) {
    const std::uint64_t low_part = a * (x & 0xFFFFFFFFu);
    const std::uint64_t high_part = a * (x >> 32);
    const std::uint64_t low = low_part + (high_part << 32);
    return {(high_part >> 32) + (low < low_part ? 1 : 0), low};
}

// done * 100 / total rounded down, exact for any 64-bit counts in 64-bit arithmetic: the whole
// hundreds from the quotient, and the rest as the largest p below 100 with p * total no more
// than 100 times the remainder. REQUIRES: total > 0.
std::uint64_t share(std::uint64_t done, std::uint64_t total) {
    const std::uint64_t rest = done % total;
    const wide limit = times(100, rest);
    std::uint32_t low = 0, high = 99;
    while (low < high) {
        const std::uint32_t mid = (low + high + 1) / 2;
        if (times(mid, total) <= limit)
            low = mid;
        else
            high = mid - 1;
    }
    return done / total * 100 + low;
}

std::size_t format_progress(line_buffer& buf, std::string_view program, std::uint64_t done,
                            std::uint64_t total, std::chrono::nanoseconds elapsed) {
    std::size_t at =
        append(buf, 0, "%.*s: ", static_cast<int>(std::min<std::size_t>(program.size(), 32)),
               program.data());
    at = append_size(buf, at, static_cast<double>(done));
    if (total > 0) {
        at = append(buf, at, " of ");
        at = append_size(buf, at, static_cast<double>(total));
        at = append(buf, at, " (%llu%%)", static_cast<unsigned long long>(share(done, total)));
    }
    if (elapsed.count() > 0) {
        const double seconds = std::chrono::duration<double>(elapsed).count();
        at = append(buf, at, ", ");
        at = append_size(buf, at, static_cast<double>(done) / seconds);
        at = append(buf, at, "/s");
    }
    return at;
}

// The line on screen, for a signal handler that wipes it before the process dies: the
// descriptor it is on and how many characters it may cover.
std::atomic<int> on_screen_fd{-1};
std::atomic<std::size_t> on_screen_length{0};
static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<std::size_t>::is_always_lock_free,
              "read from a signal handler");

// Back to the line's start, blanks over `length` characters, and back again, in one write.
// A terminal that fails is not worth failing the run for. Safe in a signal handler or on
// another thread wherever write_all is.
void wipe(int fd, std::size_t length) noexcept {
    char out[sizeof(line_buffer) + 2];
    std::size_t n = 0;
    out[n++] = '\r';
    for (std::size_t i = 0; i < length && i < sizeof(line_buffer); ++i) out[n++] = ' ';
    out[n++] = '\r';
    (void)write_all(fd, std::string_view(out, n));
}

}  // namespace

void wipe_progress_line_now() noexcept {
    const int fd = on_screen_fd.load();
    const std::size_t length = on_screen_length.load();
    if (fd >= 0 && length > 0) wipe(fd, length);
}

std::string byte_size_text(std::uint64_t bytes) {
    line_buffer buf;
    return std::string(buf, append_size(buf, 0, static_cast<double>(bytes)));
}

std::string progress_text(std::string_view program, std::uint64_t done, std::uint64_t total,
                          std::chrono::nanoseconds elapsed) {
    line_buffer buf;
    return std::string(buf, format_progress(buf, program, done, total, elapsed));
}

progress_meter::progress_meter(std::string_view program, int fd, timing t, std::size_t columns,
                               clock::time_point (*now)())
    : program_(program), fd_(fd), timing_(t), columns_(columns), now_(now), start_(now()) {}

progress_meter::~progress_meter() {
    finish();
}

void progress_meter::update(std::uint64_t done, std::uint64_t total) noexcept {
    if (finished_) return;
    const clock::time_point t = now_();
    if (t - start_ < timing_.delay) return;
    // Timed from the last drawing, even one that put nothing on a terminal too narrow for text.
    if (drawn_ && t - last_draw_ < timing_.interval) return;
    line_buffer text;
    std::size_t length = format_progress(text, program_, done, total, t - start_);
    if (columns_ > 0) length = std::min(length, columns_ - 1);
    // Back to the line's start, the new text, and blanks over what a longer old text left.
    char out[2 * sizeof(line_buffer) + 1];
    std::size_t n = 0;
    out[n++] = '\r';
    for (std::size_t i = 0; i < length; ++i) out[n++] = text[i];
    for (std::size_t i = length; i < shown_length_; ++i) out[n++] = ' ';
    // A signal during the write wipes whichever of the two lines is on screen.
    on_screen_length.store(std::max(length, shown_length_));
    on_screen_fd.store(fd_);
    (void)write_all(fd_, std::string_view(out, n));
    on_screen_length.store(length);
    shown_length_ = length;
    last_draw_ = t;
    drawn_ = true;
}

void progress_meter::finish() noexcept {
    if (finished_) return;
    finished_ = true;
    if (shown_length_ == 0) return;
    wipe(fd_, shown_length_);
    on_screen_length.store(0);
    shown_length_ = 0;
}

}  // namespace vokpak::cli
