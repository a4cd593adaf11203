// The neon path, for aarch64, where every processor has Advanced SIMD. Each 16 bytes of output
// are one "window": table lookups into 16-byte loads of the unit at hand gather, for every
// output byte, the input byte whose bits it keeps in place or shifted up by 4 (kept by a mask)
// and the byte whose high half fills the rest (shifted down by 4). The lookup indexes, shifts and
// masks are worked out at compile time (neon_windows.hpp) from where each output byte's bits
// come from, and a window whose bytes are not all inside its loads does not compile.
#include <arm_neon.h>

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

}  // namespace

extern const codec_kernels kernels_neon = {pack, unpack, pack_samples_scalar,
                                           unpack_samples_scalar};

}  // namespace vokpak::detail
