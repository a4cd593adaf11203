// The neon path, for aarch64, where every processor has Advanced SIMD. Each 16 bytes of output
// are one "window": table lookups into 16-byte loads of the unit at hand gather, for every
// output byte, the input byte whose bits it keeps in place or shifted up by 4 (kept by a mask)
// and the byte whose high half fills the rest (shifted down by 4). The lookup indexes, shifts and
// masks are worked out at compile time from where each output byte's bits come from, and a
// window whose bytes are not all inside its loads does not compile.
//
// Pack: loads at record bytes 0, 8, 24 and 32, stores at block bytes 0, 16 and 20 (the last two
// overlapping by 12 bytes with the same values). Unpack: loads at block bytes 0, 12 and 20,
// stores at record bytes 0, 16 and 32. Every access is inside the unit at hand.
#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "codec_paths.hpp"

namespace vokpak::detail {
namespace {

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
    throw "an output byte needs an input byte outside its window's loads";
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
        if (s.q >= 0 && q.count == 0) throw "an output byte needs a second lookup";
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

template <int count>
inline uint8x16_t lookup(const std::uint8_t* unit, const int (&at)[3], const std::uint8_t* index) {
    const uint8x16_t i = vld1q_u8(index);
    if constexpr (count == 1) {
        return vqtbl1q_u8(vld1q_u8(unit + at[0]), i);
    } else if constexpr (count == 2) {
        return vqtbl2q_u8(uint8x16x2_t{{vld1q_u8(unit + at[0]), vld1q_u8(unit + at[1])}}, i);
    } else {
        static_assert(count == 3);
        return vqtbl3q_u8(
            uint8x16x3_t{{vld1q_u8(unit + at[0]), vld1q_u8(unit + at[1]), vld1q_u8(unit + at[2])}},
            i);
    }
}

// Keeps a register that the traffic loads and does not store.
inline void loaded(uint8x16_t v) {
    asm volatile("" : : "w"(v));
}

// The loads of a window's lookup, the first of them returned, the others kept.
template <int count>
inline uint8x16_t load_only(const std::uint8_t* unit, const int (&at)[3]) {
    const uint8x16_t first = vld1q_u8(unit + at[0]);
    for (int k = 1; k < count; ++k) loaded(vld1q_u8(unit + at[k]));
    return first;
}

// The window's 16 output bytes from the unit at `unit`.
template <const window& w>
inline uint8x16_t window_bytes(const std::uint8_t* unit) {
    const uint8x16_t p = lookup<w.p.count>(unit, w.p.at, w.p_index);
    uint8x16_t kept;
    if constexpr (w.same_shift == 0) {
        kept = p;
    } else if constexpr (w.same_shift == 4) {
        kept = vshlq_n_u8(p, 4);
    } else {
        kept = vshlq_u8(p, vld1q_s8(w.shift));
    }
    const uint8x16_t mask = vld1q_u8(w.mask);
    if constexpr (w.q.count == 0) {
        return vandq_u8(kept, mask);
    } else {
        const uint8x16_t q = lookup<w.q.count>(unit, w.q.at, w.q_index);
        return vbslq_u8(mask, kept, vshrq_n_u8(q, 4));
    }
}

// The window's bytes, or for the traffic its first load.
template <const window& w, work what>
inline uint8x16_t make(const std::uint8_t* unit) {
    if constexpr (what == work::codec) {
        return window_bytes<w>(unit);
    } else {
        const uint8x16_t p = load_only<w.p.count>(unit, w.p.at);
        if constexpr (w.q.count > 0) loaded(load_only<w.q.count>(unit, w.q.at));
        return p;
    }
}

template <work what>
void pack(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    for (std::size_t r = 0; r < records; ++r, in += record_size, out += block_size) {
        // All loads before the stores, so that the windows share them.
        const uint8x16_t first = make<pack_first, what>(in);
        const uint8x16_t middle = make<pack_middle, what>(in);
        const uint8x16_t last = make<pack_last, what>(in);
        vst1q_u8(out, first);
        vst1q_u8(out + 16, middle);
        vst1q_u8(out + 20, last);
    }
}

template <work what>
void unpack(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    for (std::size_t r = 0; r < blocks; ++r, in += block_size, out += record_size) {
        const uint8x16_t first = make<unpack_first, what>(in);
        const uint8x16_t middle = make<unpack_middle, what>(in);
        const uint8x16_t last = make<unpack_last, what>(in);
        vst1q_u8(out, first);
        vst1q_u8(out + 16, middle);
        vst1q_u8(out + 32, last);
    }
}

}  // namespace

extern const codec_kernels kernels_neon = {pack<work::codec>, unpack<work::codec>,
                                           pack<work::traffic>, unpack<work::traffic>};

}  // namespace vokpak::detail
