// Throughput of the block codec's paths beside memcpy of the same input, in input bytes per
// second: BM_memcpy, BM_pack/<path> and BM_unpack/<path>, each at 48 KiB, 1 MiB and 64 MiB, and
// each path's traffic yardstick, BM_pack_traffic/<path> and BM_unpack_traffic/<path>: the same
// loads and stores as that path with nothing between them, the limit of its access pattern.
// The codec counts the bytes of whole units of its input (all but the last few of 1 MiB).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>

#include "page_buffer.hpp"
#include "traffic.hpp"
#include "vokpak/block_codec.hpp"

namespace {

using bench::page_aligned;
using bench::page_buffer;

page_buffer random_input(std::size_t size) {
    page_buffer out = page_aligned(size);
    std::mt19937_64 rng(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::uint8_t>(rng());
    return out;
}

void BM_memcpy(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto in = random_input(size);
    const page_buffer out = page_aligned(size);
    for (auto _ : state) {
        std::memcpy(out.get(), in.get(), size);
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The path's own kernels are reached through the public calls that take a path: one look-up of
// the path a call, against 48 KiB at the least of work.
void BM_pack(benchmark::State& state, vokpak::codec_path path, bench::pack_function traffic) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto in = random_input(size);
    const std::size_t records = size / vokpak::record_size;
    const page_buffer out = page_aligned(records * vokpak::block_size);
    for (auto _ : state) {
        if (traffic)
            traffic(in.get(), records, out.get());
        else
            vokpak::pack_records(path, in.get(), records, out.get());
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * records * vokpak::record_size));
}

// The input here is the packed blocks, so bytes processed count blocks, like BM_memcpy of them.
void BM_unpack(benchmark::State& state, vokpak::codec_path path, bench::unpack_function traffic) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto in = random_input(size);
    const std::size_t blocks = size / vokpak::block_size;
    const page_buffer out = page_aligned(blocks * vokpak::record_size);
    for (auto _ : state) {
        if (traffic)
            traffic(in.get(), blocks, out.get());
        else
            vokpak::unpack_records(path, in.get(), blocks, out.get());
        benchmark::DoNotOptimize(out.get());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * blocks * vokpak::block_size));
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(48 << 10)->Arg(1 << 20)->Arg(64 << 20);
}

const int registered = [] {
    benchmark::RegisterBenchmark("BM_memcpy", BM_memcpy)->Apply(sizes);
    for (auto p : vokpak::codec_paths()) {
        if (!vokpak::codec_path_supported(p)) continue;
        const std::string name = vokpak::codec_path_name(p);
        auto add = [&](const std::string& what, auto bench, auto traffic) {
            benchmark::RegisterBenchmark(("BM_" + what + "/" + name).c_str(), bench, p, traffic)
                ->Apply(sizes);
        };
        const bench::traffic traffic = bench::traffic_of(p);
        add("pack", BM_pack, bench::pack_function{});
        add("unpack", BM_unpack, bench::unpack_function{});
        if (traffic.pack) add("pack_traffic", BM_pack, traffic.pack);
        if (traffic.unpack) add("unpack_traffic", BM_unpack, traffic.unpack);
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
