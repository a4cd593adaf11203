// 12-bit samples packed and restored on each codec path beside memcpy of the same input, in one
// run: for every path and size (1 MiB and 64 MiB of samples, or the sizes given as arguments in
// KiB), many pairs of one memcpy pass and one codec pass taken in turn, each pass a loop of
// calls over the whole buffer lasting some milliseconds, and the median of the pairs' ratios
// (memcpy's time over the codec's: 1.0 is memcpy's speed). Restoring is held to memcpy of its
// input, the blocks. Prints one line per path, size and direction.
//
//   vokpak_sample_bench [PAIRS [KIB...]]
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "page_buffer.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/samples.hpp"

namespace {

using bench::page_aligned;
using bench::page_buffer;
using clock_type = std::chrono::steady_clock;

template <class Run>
double seconds(int calls, Run run) {
    const auto start = clock_type::now();
    for (int i = 0; i < calls; ++i) run();
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct figures {
    double ratio, gbs, memcpy_gbs;
};

// The median ratio of `pairs` pairs of memcpy of `bytes` and `codec`, each pass `calls` calls,
// and the two speeds of the median pair in GB/s of `bytes`.
template <class Codec>
figures compare(int pairs, int calls, std::size_t bytes, std::uint8_t* to, const std::uint8_t* from,
                Codec codec) {
    std::vector<double> ratios, codec_s, copy_s;
    for (int p = 0; p < pairs; ++p) {
        const double c = seconds(calls, [&] {
            std::memcpy(to, from, bytes);
            asm volatile("" : : "r"(to) : "memory");
        });
        const double k = seconds(calls, codec);
        ratios.push_back(c / k);
        codec_s.push_back(k);
        copy_s.push_back(c);
    }
    const double per = static_cast<double>(bytes) * calls / 1e9;
    return {median(ratios), per / median(codec_s), per / median(copy_s)};
}

}  // namespace

int main(int argc, char** argv) {
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 41;
    std::vector<std::size_t> sizes;
    for (int i = 2; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10) << 10);
    if (sizes.empty()) sizes = {std::size_t{1} << 20, std::size_t{64} << 20};

    std::printf("%-12s %8s %-7s %7s %9s %9s\n", "path", "KiB", "what", "ratio", "GB/s", "memcpy");
    for (const std::size_t size : sizes) {
        const std::size_t count =
            size / 2 / vokpak::samples_per_record * vokpak::samples_per_record;
        const std::size_t packed = vokpak::packed_samples_size(count);
        page_buffer samples_buffer = page_aligned(count * 2), blocks = page_aligned(packed),
                    restored = page_aligned(count * 2), copy = page_aligned(count * 2);
        auto* samples = reinterpret_cast<std::uint16_t*>(samples_buffer.get());
        std::mt19937 rng(7);
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = static_cast<std::uint16_t>(rng() & 0xFFF);
        std::memset(copy.get(), 1, count * 2);
        std::memset(restored.get(), 1, count * 2);
        std::memset(blocks.get(), 1, packed);
        // Some milliseconds a pass.
        const int calls = std::max<int>(1, static_cast<int>((std::size_t{8} << 20) / size));
        for (const vokpak::codec_path path : vokpak::codec_paths()) {
            if (!vokpak::codec_path_supported(path)) continue;
            const std::span<const std::uint16_t> in(samples, count);
            const std::span<std::uint8_t> out(blocks.get(), packed);
            const figures p =
                compare(pairs, calls, count * 2, copy.get(), samples_buffer.get(), [&] {
                    if (vokpak::pack_samples(path, in, out).error) std::abort();
                });
            const std::span<std::uint16_t> back(reinterpret_cast<std::uint16_t*>(restored.get()),
                                                count);
            const figures u = compare(pairs, calls, packed, copy.get(), blocks.get(), [&] {
                if (vokpak::unpack_samples(path, out, back).error) std::abort();
            });
            const char* name = vokpak::codec_path_name(path);
            std::printf("%-12s %8zu %-7s %7.3f %9.2f %9.2f\n", name, size >> 10, "pack", p.ratio,
                        p.gbs, p.memcpy_gbs);
            std::printf("%-12s %8zu %-7s %7.3f %9.2f %9.2f\n", name, size >> 10, "restore", u.ratio,
                        u.gbs, u.memcpy_gbs);
            std::fflush(stdout);
        }
    }
    return 0;
}
