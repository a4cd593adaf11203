// What each interface of the library costs beside one C++ call over the whole buffer, in input
// bytes per second, over a whole buffer of 4 MiB (in the cache) and of 64 MiB (in memory):
//   BM_span/<dir>/<whole>            vokpak::pack or vokpak::unpack over the whole buffer: the
//                                    yardstick
//   BM_records/<dir>/<whole>         pack_records or unpack_records, raw pointers and a count
//   BM_c/<dir>/<whole>               vokpak_pack or vokpak_unpack
//   BM_stream/<dir>/<whole>/<piece>  vokpak::packer or vokpak::unpacker, pieces of 4 KiB, 64 KiB
//                                    and 1 MiB
//   BM_c_stream/<dir>/<whole>/<piece> the same through vokpak_stream_update
// <dir> is pack or unpack; unpack figures count the blocks read. bench/run.sh prints each as a
// ratio to BM_span of the same direction and size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <span>
#include <string>

#include "vokpak/block_codec.hpp"
#include "vokpak/buffers.hpp"
#include "vokpak/stream.hpp"
#include "vokpak/vokpak.h"

namespace {

struct free_deleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using page_buffer = std::unique_ptr<std::uint8_t[], free_deleter>;

// Page-aligned buffers, as in codec_bench.cpp, so that no figure depends on the allocator's
// offsets.
page_buffer page_aligned(std::size_t size) {
    void* p = std::aligned_alloc(4096, (size + 4095) / 4096 * 4096);
    if (!p) throw std::bad_alloc();
    return page_buffer(static_cast<std::uint8_t*>(p));
}

// The input and output of one direction over a whole buffer of `whole` bytes.
struct buffers {
    explicit buffers(bool restore, std::size_t whole)
        : unit(restore ? vokpak::block_size : vokpak::record_size),
          out_unit(restore ? vokpak::record_size : vokpak::block_size),
          units(whole / unit),
          in(page_aligned(units * unit)),
          out(page_aligned(units * out_unit)) {
        std::mt19937_64 rng(whole);
        for (std::size_t i = 0; i < units * unit; ++i) in[i] = static_cast<std::uint8_t>(rng());
    }
    std::span<const std::uint8_t> input() const { return {in.get(), units * unit}; }
    std::span<std::uint8_t> output() const { return {out.get(), units * out_unit}; }
    std::size_t unit, out_unit, units;
    page_buffer in, out;
};

void finish(benchmark::State& state, const buffers& b) {
    benchmark::DoNotOptimize(b.out.get());
    benchmark::ClobberMemory();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * b.units * b.unit));
}

void BM_span(benchmark::State& state, bool restore) {
    const buffers b(restore, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        const auto r =
            restore ? vokpak::unpack(b.input(), b.output()) : vokpak::pack(b.input(), b.output());
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

void BM_records(benchmark::State& state, bool restore) {
    const buffers b(restore, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        if (restore)
            vokpak::unpack_records(b.in.get(), b.units, b.out.get());
        else
            vokpak::pack_records(b.in.get(), b.units, b.out.get());
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

void BM_c(benchmark::State& state, bool restore) {
    const buffers b(restore, static_cast<std::size_t>(state.range(0)));
    const std::size_t in_size = b.units * b.unit, capacity = b.units * b.out_unit;
    for (auto _ : state) {
        std::size_t written = 0;
        const vokpak_status s =
            restore ? vokpak_unpack(b.in.get(), in_size, b.out.get(), capacity, &written)
                    : vokpak_pack(b.in.get(), in_size, b.out.get(), capacity, &written);
        benchmark::DoNotOptimize(s);
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

// Pieces of range(1) bytes, each into the output where the last one's ended.
template <typename Stream>
void stream_pieces(benchmark::State& state, const buffers& b) {
    const auto piece = static_cast<std::size_t>(state.range(1));
    const auto in = b.input();
    const auto out = b.output();
    for (auto _ : state) {
        Stream s;
        std::size_t written = 0;
        for (std::size_t at = 0; at < in.size(); at += piece) {
            const auto r =
                s.update(in.subspan(at, std::min(piece, in.size() - at)), out.subspan(written));
            written += r.bytes_written;
        }
        benchmark::DoNotOptimize(s.finish());
        benchmark::ClobberMemory();
    }
    finish(state, b);
}

void BM_stream(benchmark::State& state, bool restore) {
    const buffers b(restore, static_cast<std::size_t>(state.range(0)));
    if (restore)
        stream_pieces<vokpak::unpacker>(state, b);
    else
        stream_pieces<vokpak::packer>(state, b);
}

void BM_c_stream(benchmark::State& state, bool restore) {
    const buffers b(restore, static_cast<std::size_t>(state.range(0)));
    const auto piece = static_cast<std::size_t>(state.range(1));
    const std::size_t in_size = b.units * b.unit, capacity = b.units * b.out_unit;
    vokpak_stream* s = nullptr;
    if ((restore ? vokpak_unpacker_create(&s) : vokpak_packer_create(&s)) != VOKPAK_OK) {
        state.SkipWithError("no stream");
        return;
    }
    for (auto _ : state) {
        vokpak_stream_reset(s);
        std::size_t written = 0;
        for (std::size_t at = 0; at < in_size; at += piece) {
            std::size_t n = 0;
            vokpak_stream_update(s, b.in.get() + at, std::min(piece, in_size - at),
                                 b.out.get() + written, capacity - written, &n);
            written += n;
        }
        std::size_t left = 0;
        vokpak_stream_finish(s, &left);
        benchmark::DoNotOptimize(left);
        benchmark::ClobberMemory();
    }
    vokpak_stream_free(s);
    finish(state, b);
}

constexpr std::int64_t wholes[] = {4 << 20, 64 << 20};

const int registered = [] {
    for (bool restore : {false, true}) {
        const std::string dir = restore ? "unpack" : "pack";
        for (auto [name, f] : {std::pair{"BM_span/", &BM_span},
                               std::pair{"BM_records/", &BM_records}, std::pair{"BM_c/", &BM_c}}) {
            auto* b = benchmark::RegisterBenchmark((name + dir).c_str(), f, restore);
            for (auto whole : wholes) b->Arg(whole);
        }
        for (auto [name, f] :
             {std::pair{"BM_stream/", &BM_stream}, std::pair{"BM_c_stream/", &BM_c_stream}}) {
            auto* b = benchmark::RegisterBenchmark((name + dir).c_str(), f, restore);
            for (auto whole : wholes)
                for (std::int64_t piece : {4 << 10, 64 << 10, 1 << 20}) b->Args({whole, piece});
        }
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
