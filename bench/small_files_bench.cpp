// Many small files from threads: pack_file_to() on every file of a set, spread over T threads,
// beside the system's own floor for the same outputs (a file made without a name, its one write
// of the packed size and the link that names it, nothing else), and beside that floor with the
// input read too (its open, one read of it whole, its close), in alternating rounds. Prints, for
// each thread count, the median time of each and the median of the rounds' ratios of the
// library to each floor, with the lowest and highest in brackets.
//
//   vokpak_small_files_bench [DIR] [FILES] [ROUNDS] [THREADS...]
//   defaults: /dev/shm, 2000 files of 48 KiB, 15 rounds, threads 1 and 15
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vokpak/file_engine.hpp"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

constexpr std::size_t input_size = 48 * 1024;
constexpr std::size_t output_size = input_size / 48 * 36;

// Runs `work(i)` for every i below `count` on `threads` threads that take the next i in turn;
// returns the seconds it took.
template <class Work>
double timed(std::size_t count, unsigned threads, Work work) {
    std::atomic<std::size_t> next{0};
    const auto start = clock_type::now();
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < count;) work(i);
        });
    for (auto& t : pool) t.join();
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void remove_outputs(const fs::path& dir, std::size_t files) {
    for (std::size_t i = 0; i < files; ++i) fs::remove(dir / ("out" + std::to_string(i) + ".zvk"));
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path base = argc > 1 ? argv[1] : "/dev/shm";
    const std::size_t files = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 15;
    std::vector<unsigned> thread_counts;
    for (int a = 4; a < argc; ++a) thread_counts.push_back(std::strtoul(argv[a], nullptr, 10));
    if (thread_counts.empty()) thread_counts = {1, 15};

    const fs::path dir = base / ("vokpak-small-files-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<char> data(input_size);
    std::mt19937 rng(1);
    for (char& c : data) c = static_cast<char>(rng());
    std::vector<std::string> inputs, outputs;
    for (std::size_t i = 0; i < files; ++i) {
        inputs.push_back(dir / ("in" + std::to_string(i) + ".obj"));
        outputs.push_back(dir / ("out" + std::to_string(i) + ".zvk"));
        std::ofstream(inputs.back(), std::ios::binary).write(data.data(), data.size());
    }
    const std::vector<char> packed(output_size, 'p');
    const int dir_fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);

    auto floor_round = [&](unsigned threads, bool read_input) {
        return timed(files, threads, [&](std::size_t i) {
            if (read_input) {
                thread_local std::vector<char> in(input_size);
                const int f = ::open(inputs[i].c_str(), O_RDONLY | O_CLOEXEC);
                if (f < 0 || ::read(f, in.data(), in.size()) != (ssize_t)in.size()) std::abort();
                ::close(f);
            }
            const int fd = ::openat(dir_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            if (fd < 0 || ::write(fd, packed.data(), packed.size()) != (ssize_t)packed.size() ||
                ::linkat(fd, "", dir_fd, fs::path(outputs[i]).filename().c_str(), AT_EMPTY_PATH) !=
                    0)
                std::abort();
            ::close(fd);
        });
    };
    auto library_round = [&](unsigned threads) {
        return timed(files, threads, [&](std::size_t i) {
            if (vokpak::pack_file_to(inputs[i], outputs[i]).status != vokpak::file_status::ok)
                std::abort();
        });
    };

    std::printf("%zu files of %zu KiB in %s, %d alternating rounds\n", files, input_size / 1024,
                base.c_str(), rounds);
    std::printf("%8s %10s %10s %10s %18s %18s\n", "threads", "floor ms", "+read ms", "library ms",
                "/floor (low-high)", "/+read (low-high)");
    auto range = [](const std::vector<double>& v) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", median(v),
                      *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
        return std::string(text);
    };
    for (const unsigned threads : thread_counts) {
        std::vector<double> floor_times, read_times, library_times, ratios, read_ratios;
        for (int r = -1; r < rounds; ++r) {  // round -1 warms the caches and is not counted
            double t[3] = {};
            for (int k = 0; k < 3; ++k) {
                const int which = (k + r + 1) % 3;  // each goes first in turn
                t[which] = which == 2 ? library_round(threads) : floor_round(threads, which == 1);
                remove_outputs(dir, files);
            }
            if (r < 0) continue;
            floor_times.push_back(t[0]);
            read_times.push_back(t[1]);
            library_times.push_back(t[2]);
            ratios.push_back(t[2] / t[0]);
            read_ratios.push_back(t[2] / t[1]);
        }
        std::printf("%8u %10.1f %10.1f %10.1f %18s %18s\n", threads, median(floor_times) * 1e3,
                    median(read_times) * 1e3, median(library_times) * 1e3, range(ratios).c_str(),
                    range(read_ratios).c_str());
    }
    ::close(dir_fd);
    fs::remove_all(dir);
}
