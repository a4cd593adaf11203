// The neon path's traffic: its loops over the path's own windows (src/lib/codec/neon_windows.hpp),
// each window's lookups only loading: the first load stored, the others kept.
#include "codec/neon_windows.hpp"
#include "traffic.hpp"

namespace bench {
namespace {

using vokpak::detail::window;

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

struct window_traffic {
    template <const window& w>
    static uint8x16_t make(const std::uint8_t* unit) {
        const uint8x16_t p = load_only<w.p.count>(unit, w.p.at);
        if constexpr (w.q.count > 0) loaded(load_only<w.q.count>(unit, w.q.at));
        return p;
    }
};

void neon_pack_traffic(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    vokpak::detail::pack_units<window_traffic>(in, records, out);
}

void neon_unpack_traffic(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    vokpak::detail::unpack_units<window_traffic>(in, blocks, out);
}

}  // namespace

extern const traffic traffic_neon = {neon_pack_traffic, neon_unpack_traffic};

}  // namespace bench
