// pack_files(): many pairs packed at once, each as pack_file_to() packs it, on threads of the
// call's own that take the next pair in turn.
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "vokpak/file_engine.hpp"

namespace vokpak {

std::vector<file_result> pack_files(std::span<const file_pair> pairs, unsigned threads) {
    std::vector<file_result> results(pairs.size());
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, pairs.size()));
    std::atomic<std::size_t> next{0};
    std::atomic<bool> thrown{false};
    std::exception_ptr first;  // what a run threw (memory running out), for the caller
    std::mutex first_lock;
    // Each thread takes the next pair until none is left, or a run has thrown on any.
    auto work = [&]() noexcept {
        for (std::size_t i; !thrown && (i = next.fetch_add(1)) < pairs.size();) {
            try {
                results[i] = pack_file_to(pairs[i].input, pairs[i].output);
            } catch (...) {
                const std::lock_guard<std::mutex> held(first_lock);
                if (!first) first = std::current_exception();
                thrown = true;
            }
        }
    };
    std::vector<std::thread> pool;
    try {
        pool.reserve(threads);
        for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    } catch (...) {
        // Fewer threads than asked for: those that started, and this one, do the work.
    }
    work();
    for (std::thread& t : pool) t.join();
    if (first) std::rethrow_exception(first);
    return results;
}

}  // namespace vokpak
