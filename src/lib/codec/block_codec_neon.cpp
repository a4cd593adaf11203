// The neon path, for aarch64, where every processor has Advanced SIMD. Each 16 bytes of output
// are one "window": table lookups into 16-byte loads of the unit at hand gather, for every
// output byte, the input byte whose bits it keeps in place or shifted up by 4 (kept by a mask)
// and the byte whose high half fills the rest (shifted down by 4). The lookup indexes, shifts and
// masks are worked out at compile time (neon_windows.hpp) from where each output byte's bits
// come from, and a window whose bytes are not all inside its loads does not compile. Samples go
// through loops of their own below.
#include <arm_neon.h>

#include <cstring>

#include "codec/codec_paths.hpp"
#include "codec/neon_windows.hpp"

namespace vokpak::detail {
namespace {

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

struct window_codec {
    template <const window& w>
    static uint8x16_t make(const std::uint8_t* unit) {
        return window_bytes<w>(unit);
    }
};

void pack(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    pack_units<window_codec>(in, records, out);
}

void unpack(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    unpack_units<window_codec>(in, blocks, out);
}

// Samples, two records or blocks at a time. Their 24 groups (sample j and j + 12 of a record,
// which make block bytes 3j to 3j + 2) go in three sets of eight: groups 0-7 of the first, 8-11
// of the first with 0-3 of the second, and 4-11 of the second. A set's samples j and j + 12,
// hi and lo, give its bytes hi >> 4, hi << 4 | lo >> 8 and lo, narrowed from 16 bits and
// interleaved by one three-way store; restoring, a three-way load separates them again.
struct sample_set {
    uint16x8_t hi, lo;
};

inline void pack_set(sample_set s, std::uint8_t* out) {
    const uint8x8x3_t b = {{vshrn_n_u16(s.hi, 4),
                            vmovn_u16(vsliq_n_u16(vshrq_n_u16(s.lo, 8), s.hi, 4)),
                            vmovn_u16(s.lo)}};
    vst3_u8(out, b);
}

// The samples of two records at `in` to their 72 bytes at `out`, touching nothing outside them.
inline void pack_two_records(const std::uint16_t* in, std::uint8_t* out) {
    const uint16x8_t a0 = vld1q_u16(in), b0 = vld1q_u16(in + 8), c0 = vld1q_u16(in + 16);
    const uint16x8_t a1 = vld1q_u16(in + 24), b1 = vld1q_u16(in + 32), c1 = vld1q_u16(in + 40);
    pack_set({a0, vextq_u16(b0, c0, 4)}, out);
    pack_set({vcombine_u16(vget_low_u16(b0), vget_low_u16(a1)),
              vcombine_u16(vget_high_u16(c0), vget_high_u16(b1))},
             out + 24);
    pack_set({vextq_u16(a1, b1, 4), c1}, out + 48);
}

inline sample_set unpack_set(const std::uint8_t* in) {
    const uint8x8x3_t g = vld3_u8(in);
    const uint16x8_t hi = vorrq_u16(vshll_n_u8(g.val[0], 4), vmovl_u8(vshr_n_u8(g.val[1], 4)));
    const uint16x8_t lo =
        vorrq_u16(vshll_n_u8(vand_u8(g.val[1], vdup_n_u8(15)), 8), vmovl_u8(g.val[2]));
    return {hi, lo};
}

// Two blocks at `in` (72 bytes) to their 48 samples at `out`, touching nothing outside them.
inline void unpack_two_blocks(const std::uint8_t* in, std::uint16_t* out) {
    const sample_set s0 = unpack_set(in), s1 = unpack_set(in + 24), s2 = unpack_set(in + 48);
    vst1q_u16(out, s0.hi);
    vst1_u16(out + 8, vget_low_u16(s1.hi));
    vst1q_u16(out + 12, s0.lo);
    vst1_u16(out + 20, vget_low_u16(s1.lo));
    vst1_u16(out + 24, vget_high_u16(s1.hi));
    vst1q_u16(out + 28, s2.hi);
    vst1_u16(out + 36, vget_high_u16(s1.lo));
    vst1q_u16(out + 40, s2.lo);
}

bool samples_fit(const std::uint16_t* in, std::size_t n) noexcept {
    uint16x8_t any0 = vdupq_n_u16(0), any1 = any0, any2 = any0, any3 = any0;
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        any0 = vorrq_u16(any0, vld1q_u16(in + i));
        any1 = vorrq_u16(any1, vld1q_u16(in + i + 8));
        any2 = vorrq_u16(any2, vld1q_u16(in + i + 16));
        any3 = vorrq_u16(any3, vld1q_u16(in + i + 24));
    }
    unsigned rest = 0;
    for (; i < n; ++i) rest |= in[i];
    const uint16x8_t any = vorrq_u16(vorrq_u16(any0, any1), vorrq_u16(any2, any3));
    return (vmaxvq_u16(any) | rest) <= 4095;
}

bool pack_samples(const std::uint16_t* in, std::size_t records, std::uint8_t* out) noexcept {
    if (!samples_fit(in, records * 24)) return false;
    for (; records >= 2; records -= 2, in += 48, out += 2 * block_size) pack_two_records(in, out);
    if (records == 1) {
        std::uint16_t last_in[48] = {};
        std::uint8_t last_out[2 * block_size];
        std::memcpy(last_in, in, 48);
        pack_two_records(last_in, last_out);
        std::memcpy(out, last_out, block_size);
    }
    return true;
}

void unpack_samples(const std::uint8_t* in, std::size_t blocks, std::uint16_t* out) noexcept {
    for (; blocks >= 2; blocks -= 2, in += 2 * block_size, out += 48) unpack_two_blocks(in, out);
    if (blocks == 1) {
        std::uint8_t last_in[2 * block_size] = {};
        std::uint16_t last_out[48];
        std::memcpy(last_in, in, block_size);
        unpack_two_blocks(last_in, last_out);
        std::memcpy(out, last_out, 48);
    }
}

}  // namespace

extern const codec_kernels kernels_neon = {pack, unpack, pack_samples, unpack_samples};

}  // namespace vokpak::detail
