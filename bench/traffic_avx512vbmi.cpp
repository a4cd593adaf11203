// The avx512vbmi path's traffic: its groups' loads and stores, as the path plans them, with the
// window's own work left out: each window stores its first load and keeps any second.
#include "codec/avx512vbmi_groups.hpp"
#include "traffic.hpp"

namespace bench {
namespace {

using vokpak::detail::pack_plan;
using vokpak::detail::unpack_plan;
using vokpak::detail::window;

inline void loaded(__m512i v) {
    asm volatile("" : : "v"(v));
}

struct pack_traffic_step {
    template <bool tail, int k, class group>
    [[gnu::always_inline]] static void window(group& g) {
        if (tail && g.out_bytes <= static_cast<std::size_t>(k * bench::window)) return;
        const __m512i a = g.template loaded_for<pack_plan, k, 0>();
        loaded(g.template loaded_for<pack_plan, k, 1>());
        vokpak::detail::store<tail>(g.out, k * bench::window, g.out_bytes, a);
    }
};

struct unpack_traffic_step {
    template <bool tail, int k, class group>
    [[gnu::always_inline]] static void window(group& g) {
        if (tail && g.out_bytes <= static_cast<std::size_t>(k * bench::window)) return;
        const __m512i a = g.template loaded_for<unpack_plan, k, 0>();
        if constexpr (unpack_plan.w[k].loads == 2)
            loaded(g.template loaded_for<unpack_plan, k, 1>());
        vokpak::detail::store<tail>(g.out, k * bench::window, g.out_bytes, a);
    }
};

void avx512vbmi_pack_traffic(const std::uint8_t* in, std::size_t records,
                             std::uint8_t* out) noexcept {
    vokpak::detail::pack_groups_of<pack_traffic_step>(in, records, out);
}

void avx512vbmi_unpack_traffic(const std::uint8_t* in, std::size_t blocks,
                               std::uint8_t* out) noexcept {
    vokpak::detail::unpack_groups_of<unpack_traffic_step>(in, blocks, out);
}

}  // namespace

extern const traffic traffic_avx512vbmi = {avx512vbmi_pack_traffic, avx512vbmi_unpack_traffic};

}  // namespace bench
