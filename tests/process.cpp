/*
 * Holds the platform-independent half of the child process launcher. A reader thread appends what
 * the child prints to a buffer under a mutex and wakes the waiting test, which can copy the buffer
 * at any time.
 */
#include "process.hpp"

#include <algorithm>

namespace test {

void process::piped_output::add(const char* data, std::size_t n) {
    {
        std::lock_guard lock(m);
        bytes.append(data, n);
    }
    changed.notify_all();
}

void process::piped_output::end() {
    {
        std::lock_guard lock(m);
        ended = true;
    }
    changed.notify_all();
}

std::string process::output() const {
    std::lock_guard lock(piped_->m);
    return piped_->bytes;
}

bool process::wait_for_output(std::size_t n, std::chrono::milliseconds limit) const {
    std::unique_lock lock(piped_->m);
    // The end of the pipe also ends the wait, so the size is tested again: 3 bytes and then the
    // end is false for n = 4.
    return piped_->changed.wait_for(lock, limit, [&] {
        return piped_->bytes.size() >= n || piped_->ended;
    }) && piped_->bytes.size() >= n;
}

void process::finish_reading() {
    if (reader_.joinable()) reader_.join();
}

std::optional<std::chrono::duration<double>> shortest_run(const launch_options& options, int runs,
                                                          const std::function<void()>& after_each) {
    std::chrono::duration<double> shortest = std::chrono::hours(1);
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (run_to_end(options).status != 0) return std::nullopt;
        // The time is taken before after_each runs, so its cleanup is not counted.
        shortest = std::min<std::chrono::duration<double>>(
            shortest, std::chrono::steady_clock::now() - start);
        after_each();
    }
    return shortest;
}

}  // namespace test
