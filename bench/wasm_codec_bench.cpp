// Throughput of the WebAssembly build's codec paths under Node, in the units of vokpak_bench:
// input bytes per second of pack (whole records) and unpack (whole blocks) at 48 KiB, 1 MiB and
// 64 MiB, for every path the engine runs. Google Benchmark has no WebAssembly build here, so
// each figure is the median of 5 repetitions, each a loop of at least 0.1 s, after one such loop
// left out (the engine compiles a function first for a quick start and optimises it once it has
// run a while, so the first loop may time the quick code); one CSV line each:
//   name,bytes_per_second      (name as vokpak_bench's: BM_pack/wasm_simd128/1048576)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "vokpak/block_codec.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

// Keeps the output alive, so the loop cannot be dropped.
volatile std::uint8_t sink;

// The clock is the engine's (a call out of the module, which a browser also blurs), so it is
// read once for about every 1 MiB of input rather than after every call.
template <class Run>
double median_rate(std::size_t bytes, Run run) {
    const std::size_t batch = std::max<std::size_t>(1, (std::size_t{1} << 20) / bytes);
    std::vector<double> rates;
    for (int rep = 0; rep < 6; ++rep) {
        std::size_t iterations = 0;
        const auto start = clock_type::now();
        std::chrono::duration<double> elapsed{};
        do {
            for (std::size_t i = 0; i < batch; ++i) run();
            iterations += batch;
            elapsed = clock_type::now() - start;
        } while (elapsed.count() < 0.1);
        if (rep > 0) rates.push_back(static_cast<double>(bytes * iterations) / elapsed.count());
    }
    std::sort(rates.begin(), rates.end());
    return rates[rates.size() / 2];
}

}  // namespace

int main() {
    for (const std::size_t size :
         {std::size_t{48} << 10, std::size_t{1} << 20, std::size_t{64} << 20}) {
        std::vector<std::uint8_t> in(size), out(size / 36 * 48 + 48);
        std::mt19937_64 rng(size);
        for (auto& b : in) b = static_cast<std::uint8_t>(rng());
        for (const auto path : vokpak::codec_paths()) {
            if (!vokpak::codec_path_supported(path)) continue;
            const std::string name = vokpak::codec_path_name(path);
            const std::size_t records = size / vokpak::record_size;
            const std::size_t blocks = size / vokpak::block_size;
            const double pack = median_rate(records * vokpak::record_size, [&] {
                vokpak::pack_records(path, in.data(), records, out.data());
                sink = out[0];
            });
            const double unpack = median_rate(blocks * vokpak::block_size, [&] {
                vokpak::unpack_records(path, in.data(), blocks, out.data());
                sink = out[0];
            });
            std::printf("BM_pack/%s/%zu,%.0f\nBM_unpack/%s/%zu,%.0f\n", name.c_str(), size, pack,
                        name.c_str(), size, unpack);
        }
    }
}
