// Throughput of the block codec's paths beside memcpy of the same input, in input bytes per
// second: BM_memcpy, BM_pack/<path> and BM_unpack/<path>, each at 48 KiB, 1 MiB and 64 MiB.
// The codec counts the bytes of whole units of its input (all but the last few of 1 MiB).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vokpak/block_codec.hpp"

namespace {

using vokpak::codec_path;

std::vector<std::uint8_t> random_input(std::size_t size) {
    std::vector<std::uint8_t> out(size);
    std::mt19937_64 rng(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

void BM_memcpy(benchmark::State& state) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto in = random_input(size);
    std::vector<std::uint8_t> out(size);
    for (auto _ : state) {
        std::memcpy(out.data(), in.data(), size);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_pack(benchmark::State& state, codec_path path) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto in = random_input(size);
    const std::size_t records = size / vokpak::record_size;
    std::vector<std::uint8_t> out(records * vokpak::block_size);
    for (auto _ : state) {
        vokpak::pack_records(path, in.data(), records, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(
        static_cast<std::int64_t>(state.iterations() * records * vokpak::record_size));
}

// The input here is the packed blocks, so bytes processed count blocks, like BM_memcpy of them.
void BM_unpack(benchmark::State& state, codec_path path) {
    const auto size = static_cast<std::size_t>(state.range(0));
    const auto in = random_input(size);
    const std::size_t blocks = size / vokpak::block_size;
    std::vector<std::uint8_t> out(blocks * vokpak::record_size);
    for (auto _ : state) {
        vokpak::unpack_records(path, in.data(), blocks, out.data());
        benchmark::DoNotOptimize(out.data());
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
    for (auto p : {codec_path::scalar, codec_path::ssse3, codec_path::avx2, codec_path::avx512}) {
        if (!vokpak::codec_path_supported(p)) continue;
        const std::string name = vokpak::codec_path_name(p);
        benchmark::RegisterBenchmark(("BM_pack/" + name).c_str(), BM_pack, p)->Apply(sizes);
        benchmark::RegisterBenchmark(("BM_unpack/" + name).c_str(), BM_unpack, p)->Apply(sizes);
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
