#include "process.hpp"

#include <algorithm>

namespace test {

std::optional<std::chrono::duration<double>> shortest_run(const launch_options& options, int runs,
                                                          const std::function<void()>& after_each) {
    std::chrono::duration<double> shortest = std::chrono::hours(1);
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (run_to_end(options).status != 0) return std::nullopt;
        shortest = std::min<std::chrono::duration<double>>(
            shortest, std::chrono::steady_clock::now() - start);
        after_each();
    }
    return shortest;
}

}  // namespace test
