// What each interface of the library costs beside one C++ call over the whole buffer
// (vokpak::pack or vokpak::unpack over spans), each timed side by side with that call in the same
// iterations, over a whole buffer of 4 MiB (in the cache) and of 64 MiB (in memory):
//   BM_span/<dir>/<whole>/0               the call itself, which shows what the method's ratios
//                                         are worth
//   BM_records/<dir>/<whole>/0            pack_records or unpack_records, raw pointers and a count
//   BM_c/<dir>/<whole>/0                  vokpak_pack or vokpak_unpack
//   BM_stream/<dir>/<whole>/<piece>       vokpak::packer or vokpak::unpacker, in pieces of 4 KiB,
//                                         64 KiB and 1 MiB
//   BM_c_stream/<dir>/<whole>/<piece>     the same through vokpak_stream_update
// <dir> is pack or unpack; unpack figures count the blocks read. The counter `ratio` is the
// interface's speed over the call's; bench/library.sh runs this in several processes and prints
// the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <span>
#include <string>
#include <utility>

#include "page_buffer.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/buffers.hpp"
#include "vokpak/stream.hpp"
#include "vokpak/vokpak.h"

namespace {

using bench::page_aligned;
using bench::page_buffer;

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
        // Touched once here, so that no pass pays for the first faults of its pages.
        std::memset(out.get(), 0, units * out_unit);
    }
    std::span<const std::uint8_t> input() const { return {in.get(), units * unit}; }
    std::span<std::uint8_t> output() const { return {out.get(), units * out_unit}; }
    std::size_t unit, out_unit, units;
    page_buffer in, out;
};

// One pass over the whole input through one interface, in pieces of `piece` bytes where the
// interface takes pieces.
using pass = void (*)(const buffers& b, std::size_t piece);

void span_pass(const buffers& b, std::size_t) {
    const bool restore = b.unit == vokpak::block_size;
    const auto r =
        restore ? vokpak::unpack(b.input(), b.output()) : vokpak::pack(b.input(), b.output());
    benchmark::DoNotOptimize(r);
}

void records_pass(const buffers& b, std::size_t) {
    if (b.unit == vokpak::block_size)
        vokpak::unpack_records(b.in.get(), b.units, b.out.get());
    else
        vokpak::pack_records(b.in.get(), b.units, b.out.get());
}

void c_pass(const buffers& b, std::size_t) {
    const std::size_t in_size = b.units * b.unit, capacity = b.units * b.out_unit;
    std::size_t written = 0;
    const vokpak_status s =
        b.unit == vokpak::block_size
            ? vokpak_unpack(b.in.get(), in_size, b.out.get(), capacity, &written)
            : vokpak_pack(b.in.get(), in_size, b.out.get(), capacity, &written);
    benchmark::DoNotOptimize(s);
}

// Each piece into the output where the last one's ended.
template <typename Stream>
void stream_pass(const buffers& b, std::size_t piece) {
    const auto in = b.input();
    const auto out = b.output();
    Stream s;
    std::size_t written = 0;
    for (std::size_t at = 0; at < in.size(); at += piece) {
        const auto r =
            s.update(in.subspan(at, std::min(piece, in.size() - at)), out.subspan(written));
        written += r.bytes_written;
    }
    benchmark::DoNotOptimize(s.finish());
}

void c_stream_pass(const buffers& b, std::size_t piece) {
    const std::size_t in_size = b.units * b.unit, capacity = b.units * b.out_unit;
    vokpak_stream* s = nullptr;
    if (b.unit == vokpak::block_size ? vokpak_unpacker_create(&s) : vokpak_packer_create(&s)) {
        std::abort();
    }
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
    vokpak_stream_free(s);
}

double seconds_of(pass p, const buffers& b, std::size_t piece) {
    const auto start = std::chrono::steady_clock::now();
    p(b, piece);
    benchmark::ClobberMemory();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The interface `candidate` side by side with one C++ call over the whole buffer: each iteration
// times one pass of each, in turn first, so that a change in the machine's load falls on both
// alike. The benchmark's own time is the candidate's; the counter `ratio` is its speed over the
// yardstick's, and `yardstick_GBps` the yardstick's speed.
void BM_side_by_side(benchmark::State& state, bool restore, pass candidate) {
    const buffers b(restore, static_cast<std::size_t>(state.range(0)));
    const std::size_t piece = state.range(1) > 0 ? static_cast<std::size_t>(state.range(1)) : 0;
    double own = 0, yardstick = 0;
    bool candidate_first = true;
    for (auto _ : state) {
        double t_own = 0, t_yardstick = 0;
        if (candidate_first) {
            t_own = seconds_of(candidate, b, piece);
            t_yardstick = seconds_of(span_pass, b, piece);
        } else {
            t_yardstick = seconds_of(span_pass, b, piece);
            t_own = seconds_of(candidate, b, piece);
        }
        candidate_first = !candidate_first;
        state.SetIterationTime(t_own);
        own += t_own;
        yardstick += t_yardstick;
    }
    const double bytes = static_cast<double>(state.iterations() * b.units * b.unit);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["ratio"] = yardstick / own;
    state.counters["yardstick_GBps"] = bytes / yardstick / 1e9;
}

constexpr std::int64_t wholes[] = {4 << 20, 64 << 20};

const int registered = [] {
    for (bool restore : {false, true}) {
        const std::string dir = restore ? "unpack" : "pack";
        for (auto [name, p] :
             {std::pair{"BM_span/", &span_pass}, std::pair{"BM_records/", &records_pass},
              std::pair{"BM_c/", &c_pass}}) {
            auto* b =
                benchmark::RegisterBenchmark((name + dir).c_str(), BM_side_by_side, restore, p);
            for (auto whole : wholes) b->Args({whole, 0});
            b->UseManualTime();
        }
        for (auto [name, p] : {std::pair{"BM_stream/", restore ? &stream_pass<vokpak::unpacker>
                                                               : &stream_pass<vokpak::packer>},
                               std::pair{"BM_c_stream/", &c_stream_pass}}) {
            auto* b =
                benchmark::RegisterBenchmark((name + dir).c_str(), BM_side_by_side, restore, p);
            for (auto whole : wholes)
                for (std::int64_t piece : {4 << 10, 64 << 10, 1 << 20}) b->Args({whole, piece});
            b->UseManualTime();
        }
    }
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
