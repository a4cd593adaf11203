// The avx512vbmi path's groups: where each 64-byte window of output comes from, planned at
// compile time (which bytes of which loads, with what bit offsets and masks), and the loop that
// makes a group's loads and stores. What a window does between its loads and its store is a step
// given to the loop: the path's file gives the codec, the benchmark the traffic alone. Included
// only by files compiled for avx512f, avx512bw and avx512vbmi.
//
// Pack works on groups of 16 records (768 bytes in, nine windows out), unpack on groups of 16
// blocks (576 bytes in, twelve windows out). Every load and store of a whole group lies inside
// it; the records or blocks after the last whole group go through the same windows with masked
// loads and stores, or through a local group where those would touch a page beyond the buffers
// (group_loop), so nothing outside the buffers is touched.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "vokpak/block_codec.hpp"

namespace vokpak::detail {
namespace {

constexpr int window = 64;
constexpr int block_bytes = static_cast<int>(block_size);
constexpr int record_bytes = static_cast<int>(record_size);

// Where the bytes of one window come from, as offsets of input bytes in the group; -1 for a
// byte whose value does not matter.
struct window_sources {
    int first[window];     // the permute's (pack: the first permute's)
    int gathered[window];  // pack: the second permute's
    std::uint8_t shift[window];
    std::uint8_t keep[window];
};

// A window's constants, and which of its group's loads it permutes: one, or two 64 bytes apart.
struct window_plan {
    int loads;
    int load[2];
    alignas(window) std::uint8_t index[window];   // the permute's indexes into its loads
    alignas(window) std::uint8_t gather[window];  // pack: the second permute's
    alignas(window) std::uint8_t shift[window];   // the multishift's bit offsets
    alignas(window) std::uint8_t keep[window];    // pack: the bits kept from the first permute
};

// The loads of a group, at increasing offsets, and its windows.
template <int windows>
struct group_plan {
    int loads;
    int load_at[2 * windows];
    window_plan w[windows];
};

// Not constexpr: a plan that reaches a call of it cannot be made, and the constant that needs
// the plan does not compile, with `why` in the compiler's note.
inline void plan_fails(const char* why) {
    (void)why;
}

constexpr int no_byte = 1 << 30;

// Where each window's loads may start: count loads 64 bytes apart at any start from lowest to
// highest covers its bytes and stays inside the group.
template <int windows>
struct load_reach {
    int count[windows] = {}, lowest[windows] = {}, highest[windows] = {};
};

template <int windows>
constexpr load_reach<windows> reach_of(const window_sources (&source)[windows], int group) {
    load_reach<windows> r;
    for (int k = 0; k < windows; ++k) {
        int lo = no_byte, hi = -1;
        auto note = [&](int b) {
            if (b < 0) return;
            lo = b < lo ? b : lo;
            hi = b > hi ? b : hi;
        };
        for (int i = 0; i < window; ++i) note(source[k].first[i]), note(source[k].gathered[i]);
        r.count[k] = hi - lo >= window ? 2 : 1;
        const int reach = r.count[k] * window;
        r.lowest[k] = hi - reach + 1 > 0 ? hi - reach + 1 : 0;
        r.highest[k] = lo < group - reach ? lo : group - reach;
        if (r.lowest[k] > r.highest[k]) plan_fails("a window needs bytes outside its loads");
        if (r.highest[k] - r.lowest[k] >= 2 * window) plan_fails("too many placements to weigh");
    }
    return r;
}

// The cost of window k's loads at s after window k - 1's at previous_s: each load not shared
// with the window before counts 2, or 1 when it starts a cache line (with the group on one, it
// touches one line, not two).
template <int windows>
constexpr int new_loads(const load_reach<windows>& r, int k, int s, int previous_s) {
    int c = 0;
    for (int n = 0; n < r.count[k]; ++n) {
        const int at = s + n * window;
        bool shared = false;
        for (int m = 0; k > 0 && m < r.count[k - 1]; ++m) shared |= previous_s + m * window == at;
        if (!shared) c += at % window == 0 ? 1 : 2;
    }
    return c;
}

// The start of each window's loads, of all placements within reach the one of least cost.
template <int windows>
struct load_starts {
    int start[windows] = {};
};

template <int windows>
constexpr load_starts<windows> cheapest_starts(const load_reach<windows>& r) {
    // cost[k][s]: the cheapest placement of windows 0 to k with window k's loads at lowest + s;
    // from[k][s]: window k - 1's start in it.
    int cost[windows][2 * window] = {}, from[windows][2 * window] = {};
    for (int k = 0; k < windows; ++k) {
        for (int s = r.lowest[k]; s <= r.highest[k]; ++s) {
            int& best = cost[k][s - r.lowest[k]];
            best = k == 0 ? new_loads(r, 0, s, 0) : no_byte;
            for (int t = r.lowest[k - (k > 0)]; k > 0 && t <= r.highest[k - 1]; ++t) {
                const int c = cost[k - 1][t - r.lowest[k - 1]] + new_loads(r, k, s, t);
                if (c < best) {
                    best = c;
                    from[k][s - r.lowest[k]] = t;
                }
            }
        }
    }
    load_starts<windows> l;
    constexpr int last = windows - 1;
    for (int s = r.lowest[last], best = no_byte; s <= r.highest[last]; ++s) {
        const int c = cost[last][s - r.lowest[last]];
        if (c < best) {
            best = c;
            l.start[last] = s;
        }
    }
    for (int k = last; k > 0; --k) l.start[k - 1] = from[k][l.start[k] - r.lowest[k]];
    return l;
}

// Places the loads: each window's loads cover its bytes and stay inside the group, and among
// such placements the one chosen has the fewest loads not shared with the window before; then
// each window's constants are taken relative to its loads.
template <int windows>
constexpr group_plan<windows> plan_group(const window_sources (&source)[windows], int group) {
    const load_reach<windows> reach = reach_of(source, group);
    const load_starts<windows> starts = cheapest_starts(reach);
    group_plan<windows> plan{};
    for (int k = 0; k < windows; ++k) {
        window_plan& w = plan.w[k];
        const int start = starts.start[k];
        w.loads = reach.count[k];
        for (int n = 0; n < w.loads; ++n) {
            const int at = start + n * window;
            int i = 0;
            while (i < plan.loads && plan.load_at[i] != at) ++i;
            if (i == plan.loads) plan.load_at[plan.loads++] = at;
            w.load[n] = i;
        }
        for (int i = 0; i < window; ++i) {
            const int f = source[k].first[i], g = source[k].gathered[i];
            w.index[i] = static_cast<std::uint8_t>(f < 0 ? 0 : f - start);
            w.gather[i] = static_cast<std::uint8_t>(g < 0 ? 0 : g - start);
            w.shift[i] = source[k].shift[i];
            w.keep[i] = source[k].keep[i];
        }
    }
    return plan;
}

// ---- Pack ----
//
// Block byte 3j is R[2j]; 3j + 1 is the high half of R[2j+1] and the high half of R[2j+24];
// 3j + 2 is the low half of R[2j+24] and the high half of R[2j+25]. The first permute puts
// R[2j] at 3j and R[2j+1] at 3j + 1; the second gathers R[2j+24] and R[2j+25] so that the
// multishift finds the high half of R[2j+24] for 3j + 1, and the low half of R[2j+24] followed
// by the high half of R[2j+25] for 3j + 2; the select keeps the first permute's bits under
// 0xFF at 3j, 0xF0 at 3j + 1 and 0x00 at 3j + 2.
//
// The gathered quadwords mirror their output quadwords: output byte p of a quadword takes the
// 8 bits that start at the high half of gathered byte m(p) = (8 - p) mod 8. Byte 3j + 2 at p
// then finds R[2j+25] at m(p) and R[2j+24] at m(p) + 1, which is where byte 3j + 1 at p - 1
// looks for R[2j+24] too. Only gathered byte 1 could be wanted twice, by a byte 3i + 1 at p = 7
// and a byte 3j + 2 at p = 0 of one quadword, which would make 3(i - j) = 8. So every window
// has the same bit offsets, and the masks repeat every three windows.

constexpr std::size_t pack_group = 16;  // records
constexpr int pack_windows = 9;
static_assert(pack_group * block_size == pack_windows * window);

constexpr window_sources pack_sources(int k) {
    window_sources w{};
    for (int& g : w.gathered) g = -1;
    auto gather_at = [&w](int i, int byte) {
        if (w.gathered[i] >= 0 && w.gathered[i] != byte)
            plan_fails("two bytes gathered in one place");
        w.gathered[i] = byte;
    };
    for (int i = 0; i < window; ++i) {
        const int o = k * window + i;  // the block byte, counted from the group's start
        const int r = o / block_bytes * record_bytes;
        const int j = o % block_bytes / 3, kind = o % block_bytes % 3;
        const int quad = i - i % 8, m = (8 - i % 8) % 8;
        w.shift[i] = static_cast<std::uint8_t>(8 * m + 4);
        w.keep[i] = kind == 0 ? 0xFF : kind == 1 ? 0xF0 : 0x00;
        w.first[i] = kind == 2 ? -1 : r + 2 * j + kind;
        if (kind == 1) gather_at(quad + m, r + 2 * j + 24);
        if (kind == 2) {
            gather_at(quad + m, r + 2 * j + 25);
            gather_at(quad + (m + 1) % 8, r + 2 * j + 24);
        }
    }
    return w;
}

// ---- Unpack ----
//
// Record bytes 2j and 2j + 1 (j < 12) are block byte 3j and the high half of 3j + 1: the
// permute puts 3j and 3j + 1 in their places and the multishift leaves them there. Bytes
// 2j + 24 and 2j + 25 are the low half of 3j + 1 with the high half of 3j + 2, and the low half
// of 3j + 2: the permute puts 3j + 2 and 3j + 1 at 2j + 24 and 2j + 25, and the multishift takes
// for 2j + 24 the 8 bits that start at the high half of 3j + 2, and for 2j + 25 the 8 bits that
// end with the low half of 3j + 2. The AND then clears the low half of every second byte.

constexpr std::size_t unpack_group = 16;  // blocks
constexpr int unpack_windows = 12;
static_assert(unpack_group * record_size == unpack_windows * window);

constexpr window_sources unpack_sources(int k) {
    window_sources w{};
    for (int i = 0; i < window; ++i) {
        const int o = k * window + i;  // the record byte, counted from the group's start
        const int b = o / record_bytes * block_bytes, r = o % record_bytes, p = i % 8;
        w.gathered[i] = -1;
        if (r < 24) {
            w.first[i] = b + 3 * (r / 2) + r % 2;
            w.shift[i] = static_cast<std::uint8_t>(8 * p);
        } else {
            w.first[i] = b + 3 * ((r - 24) / 2) + (r % 2 == 0 ? 2 : 1);
            w.shift[i] = static_cast<std::uint8_t>((r % 2 == 0 ? 8 * p + 4 : 8 * p - 12) & 63);
        }
    }
    return w;
}

template <int windows>
constexpr group_plan<windows> plan(window_sources (*sources)(int), std::size_t group) {
    window_sources each[windows] = {};
    for (int k = 0; k < windows; ++k) each[k] = sources(k);
    return plan_group(each, static_cast<int>(group));
}

constexpr auto pack_plan = plan<pack_windows>(pack_sources, (pack_group * record_size));
constexpr auto unpack_plan = plan<unpack_windows>(unpack_sources, (unpack_group * block_size));

constexpr bool same_bytes(const std::uint8_t* a, const std::uint8_t* b) {
    for (int i = 0; i < window; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The pack windows share their bit offsets, and their masks repeat every three windows: the
// loop holds 4 registers of them, not 18.
constexpr bool pack_constants_shared() {
    for (int k = 0; k < pack_windows; ++k) {
        if (!same_bytes(pack_plan.w[k].shift, pack_plan.w[0].shift)) return false;
        if (!same_bytes(pack_plan.w[k].keep, pack_plan.w[k % 3].keep)) return false;
    }
    return true;
}
static_assert(pack_constants_shared());

// Whether window k is the first of its group to use load i.
template <int windows>
constexpr bool first_use(const group_plan<windows>& plan, int k, int i) {
    for (int e = 0; e < k; ++e)
        for (int n = 0; n < plan.w[e].loads; ++n)
            if (plan.w[e].load[n] == i) return false;
    return true;
}

// ---- The loops ----

// The unmasked forms of some instructions start from an undefined register, which GCC 12 takes
// for an uninitialised one; under a mask of every byte they are the same instructions.
constexpr __mmask64 every_byte = ~__mmask64{0};

// Bytes 0 to n - 1 of a window (all of them when n >= 64).
inline __mmask64 first_bytes(std::size_t n) {
    return n >= window ? every_byte : (__mmask64{1} << n) - 1;
}

// The 64 bytes at `offset` of a group, or in a tail (`bytes` of it left) those inside it and 0
// for the rest. Kept a register of its own: folded into the permutes that use it, a load would
// be made once for each.
template <bool tail>
inline __m512i load(const std::uint8_t* group, int offset, std::size_t bytes) {
    __m512i v;
    if constexpr (!tail) {
        v = _mm512_loadu_si512(group + offset);
    } else if (bytes <= static_cast<std::size_t>(offset)) {
        v = _mm512_setzero_si512();
    } else {
        v = _mm512_maskz_loadu_epi8(first_bytes(bytes - offset), group + offset);
    }
    asm("" : "+v"(v));
    return v;
}

template <bool tail>
inline void store(std::uint8_t* group, int offset, std::size_t bytes, __m512i v) {
    if constexpr (!tail) {
        _mm512_storeu_si512(group + offset, v);
    } else {
        _mm512_mask_storeu_epi8(group + offset, first_bytes(bytes - offset), v);
    }
}

// A group's input and output, and its loads, each made by the first window that uses it.
template <bool tail, int loads>
struct group_at {
    const std::uint8_t* in;
    std::size_t in_bytes;
    std::uint8_t* out;
    std::size_t out_bytes;
    __m512i l[loads];

    template <const auto& plan, int k, int n>
    [[gnu::always_inline]] __m512i loaded_for() {
        constexpr int i = plan.w[k].load[n];
        if constexpr (first_use(plan, k, i)) l[i] = load<tail>(in, plan.load_at[i], in_bytes);
        return l[i];
    }
};

// Runs Step's window<tail, k>(g) for each window k of a group, in order, over its loads.
template <class Step, bool tail, int loads, int... k>
[[gnu::always_inline]] inline void windows_at(const std::uint8_t* in, std::size_t in_bytes,
                                              std::uint8_t* out, std::size_t out_bytes,
                                              std::integer_sequence<int, k...>) {
    group_at<tail, loads> g{in, in_bytes, out, out_bytes, {}};
    (Step::template window<tail, k>(g), ...);
}

// Whether every byte from `at` to `at + span` lies on a page that bytes `at` to `at + used`
// (used > 0) lie on: a masked load or store there, its bytes past `used` masked, touches no page
// of which it uses nothing.
inline bool on_used_pages(const std::uint8_t* at, std::size_t used, std::size_t span) {
    constexpr std::uintptr_t page = 4096;  // the smallest on x86
    const auto from = reinterpret_cast<std::uintptr_t>(at);
    return (from + used - 1) / page == (from + span - 1) / page;
}

// Whole groups of `group` units, then the units after the last one: with masked loads and
// stores where those touch only pages that hold bytes of the buffers, else through a local
// group whose loads and stores are whole. Either way no byte outside the buffers is touched,
// but a masked access whose masked bytes fall on a page not mapped costs some 800 cycles here
// (a quarter of the time of 48 KiB), and one in the buffers' own pages costs nothing extra.
template <std::size_t group, std::size_t unit_in, std::size_t unit_out, class Run>
inline void group_loop(const std::uint8_t* in, std::size_t units, std::uint8_t* out, Run run) {
    constexpr std::size_t in_step = group * unit_in, out_step = group * unit_out;
    for (; units >= group; units -= group, in += in_step, out += out_step)
        run(std::false_type{}, in, in_step, out, out_step);
    if (units == 0) return;
    const std::size_t in_bytes = units * unit_in, out_bytes = units * unit_out;
    if (on_used_pages(in, in_bytes, in_step) && on_used_pages(out, out_bytes, out_step)) {
        run(std::true_type{}, in, in_bytes, out, out_bytes);
        return;
    }
    alignas(window) std::uint8_t last_in[in_step] = {};
    alignas(window) std::uint8_t last_out[out_step];
    std::memcpy(last_in, in, in_bytes);
    run(std::false_type{}, last_in, in_step, last_out, out_step);
    std::memcpy(out, last_out, out_bytes);
}

// Every unit of `in` through Step's windows: pack (records into blocks) or unpack (blocks into
// records), as the plans lay them out.
template <class Step>
inline void pack_groups_of(const std::uint8_t* in, std::size_t records, std::uint8_t* out) {
    group_loop<pack_group, record_size, block_size>(
        in, records, out,
        [](auto tail, const std::uint8_t* from, std::size_t from_bytes, std::uint8_t* to,
           std::size_t to_bytes) {
            windows_at<Step, tail, pack_plan.loads>(
                from, from_bytes, to, to_bytes, std::make_integer_sequence<int, pack_windows>{});
        });
}

template <class Step>
inline void unpack_groups_of(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) {
    group_loop<unpack_group, block_size, record_size>(
        in, blocks, out,
        [](auto tail, const std::uint8_t* from, std::size_t from_bytes, std::uint8_t* to,
           std::size_t to_bytes) {
            windows_at<Step, tail, unpack_plan.loads>(
                from, from_bytes, to, to_bytes, std::make_integer_sequence<int, unpack_windows>{});
        });
}

}  // namespace
}  // namespace vokpak::detail
