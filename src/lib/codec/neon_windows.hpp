// The neon path's windows: each 16 bytes of output are one "window", planned at compile time
// (which 16-byte loads of the unit at hand its lookups read, and where each output byte's bits
// come from), and the loops that make each unit's windows and store them. What a window makes
// of its loads is a step given to the loops: the path's file gives the codec, the benchmark the
// traffic alone.
//
// Pack: loads at record bytes 0, 8, 24 and 32, stores at block bytes 0, 16 and 20 (the last two
// overlapping by 12 bytes with the same values). Unpack: loads at block bytes 0, 12 and 20,
// stores at record bytes 0, 16 and 32. Every access is inside the unit at hand.
#pragma once

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "vokpak/block_codec.hpp"

namespace vokpak::detail {
namespace {

// Not constexpr: a plan that reaches a call of it cannot be made, and the window that needs the
// plan does not compile, with `why` in the compiler's note.
inline void plan_fails(const char* why) {
    (void)why;
}

// Where the bits of one output byte come from: the bits of `mask` from input byte `p` shifted
// left by `shift` (0 or 4), the others from the high half of input byte `q` (none when q < 0).
struct byte_source {
    int p;
    int shift;
    std::uint8_t mask;
    int q;
};

// Block byte 3j is R[2j]; 3j + 1 is the high half of R[2j+1] and the high half of R[2j+24];
// 3j + 2 is the low half of R[2j+24] and the high half of R[2j+25].
constexpr byte_source block_byte(int o) {
    const int j = o / 3;
    if (o % 3 == 0) return {2 * j, 0, 0xFF, -1};
    if (o % 3 == 1) return {2 * j + 1, 0, 0xF0, 2 * j + 24};
    return {2 * j + 24, 4, 0xF0, 2 * j + 25};
}

// Record bytes 2j and 2j + 1 (j < 12) are block byte 3j and the high half of 3j + 1; bytes
// 2j + 24 and 2j + 25 are the low half of 3j + 1 with the high half of 3j + 2, and the low half
// of 3j + 2 with 0.
constexpr byte_source record_byte(int o) {
    const int j = o / 2 % 12;
    if (o < 24)
        return o % 2 == 0 ? byte_source{3 * j, 0, 0xFF, -1} : byte_source{3 * j + 1, 0, 0xF0, -1};
    return o % 2 == 0 ? byte_source{3 * j + 1, 4, 0xF0, 3 * j + 2}
                      : byte_source{3 * j + 2, 4, 0xF0, -1};
}

// Offsets into the unit of the 16-byte loads one lookup reads, side by side as its table.
struct loads {
    int at[3];
    int count;
};

// The index of input byte `b` in the table of `from`; out of range (a lookup gives 0) for none.
constexpr std::uint8_t index_of(int b, const loads& from) {
    if (b < 0) return 0xFF;
    for (int k = 0; k < from.count; ++k)
        if (b >= from.at[k] && b < from.at[k] + 16)
            return static_cast<std::uint8_t>(16 * k + b - from.at[k]);
    plan_fails("an output byte needs an input byte outside its window's loads");
    return 0;
}

// One 16-byte store: out = (lookup(p) << shift & mask) | (lookup(q) >> 4 & ~mask).
struct window {
    loads p, q;  // q.count 0: no output byte takes a second input byte
    std::uint8_t p_index[16], q_index[16], mask[16];
    std::int8_t shift[16];
    int same_shift;  // the shift of every byte, or -1 when they differ
};

constexpr window plan(byte_source (*source)(int), int start, loads p, loads q) {
    window w{p, q, {}, {}, {}, {}, source(start).shift};
    for (int i = 0; i < 16; ++i) {
        const byte_source s = source(start + i);
        w.p_index[i] = index_of(s.p, p);
        w.q_index[i] = index_of(s.q, q);
        if (s.q >= 0 && q.count == 0) plan_fails("an output byte needs a second lookup");
        w.mask[i] = s.mask;
        w.shift[i] = static_cast<std::int8_t>(s.shift);
        if (s.shift != w.same_shift) w.same_shift = -1;
    }
    return w;
}

constexpr window pack_first = plan(block_byte, 0, {{0, 24}, 2}, {{24}, 1});
constexpr window pack_middle = plan(block_byte, 16, {{8, 32}, 2}, {{32}, 1});
constexpr window pack_last = plan(block_byte, 20, {{8, 32}, 2}, {{32}, 1});
constexpr window unpack_first = plan(record_byte, 0, {{0, 12}, 2}, {{}, 0});
constexpr window unpack_middle = plan(record_byte, 16, {{0, 20}, 2}, {{0}, 1});
constexpr window unpack_last = plan(record_byte, 32, {{12, 20}, 2}, {{12, 20}, 2});

// Every record of `in` packed into its block, or every block restored to its record, through
// Make::make<w>(unit), which gives window w's 16 bytes from the unit at `unit`.
template <class Make>
inline void pack_units(const std::uint8_t* in, std::size_t records, std::uint8_t* out) {
    for (std::size_t r = 0; r < records; ++r, in += record_size, out += block_size) {
        // All loads before the stores, so that the windows share them.
        const uint8x16_t first = Make::template make<pack_first>(in);
        const uint8x16_t middle = Make::template make<pack_middle>(in);
        const uint8x16_t last = Make::template make<pack_last>(in);
        vst1q_u8(out, first);
        vst1q_u8(out + 16, middle);
        vst1q_u8(out + 20, last);
    }
}

template <class Make>
inline void unpack_units(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) {
    for (std::size_t r = 0; r < blocks; ++r, in += block_size, out += record_size) {
        const uint8x16_t first = Make::template make<unpack_first>(in);
        const uint8x16_t middle = Make::template make<unpack_middle>(in);
        const uint8x16_t last = Make::template make<unpack_last>(in);
        vst1q_u8(out, first);
        vst1q_u8(out + 16, middle);
        vst1q_u8(out + 32, last);
    }
}

}  // namespace
}  // namespace vokpak::detail
