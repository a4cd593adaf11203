// The avx512vbmi path: every 64 bytes of output are one "window", made from one or two 64-byte
// loads of the input by a byte permute (vpermb, or vpermt2b across two loads) and a multishift
// that gives each output byte the 8 bits at any offset of its quadword (vpmultishiftqb); pack
// merges two such permutes with a bitwise select, unpack clears the dropped halves with an AND.
// The indexes, bit offsets and masks of every window, and the groups' loads and stores, are
// planned at compile time in avx512vbmi_groups.hpp; a window whose bytes are not all inside its
// loads does not compile.
#include <immintrin.h>

#include "codec/avx512vbmi_groups.hpp"
#include "codec/codec_paths.hpp"

namespace vokpak::detail {
namespace {

inline __m512i constant(const std::uint8_t* bytes) {
    return _mm512_load_si512(bytes);
}

inline __m512i permute(__m512i index, __m512i a) {
    return _mm512_maskz_permutexvar_epi8(every_byte, index, a);
}

inline __m512i multishift(__m512i shifts, __m512i data) {
    return _mm512_maskz_multishift_epi64_epi8(every_byte, shifts, data);
}

template <bool tail, int k, class group>
[[gnu::always_inline]] inline void pack_window_at(group& g) {
    constexpr const window_plan& w = pack_plan.w[k];
    static_assert(w.loads == 2);
    if (tail && g.out_bytes <= static_cast<std::size_t>(k * window)) return;
    const __m512i a = g.template loaded_for<pack_plan, k, 0>();
    const __m512i b = g.template loaded_for<pack_plan, k, 1>();
    const __m512i first = _mm512_permutex2var_epi8(a, constant(w.index), b);
    const __m512i gathered = _mm512_permutex2var_epi8(a, constant(w.gather), b);
    const __m512i later = multishift(constant(w.shift), gathered);
    // keep ? first : later, bit by bit
    const __m512i v =
        _mm512_ternarylogic_epi64(first, later, constant(pack_plan.w[k % 3].keep), 0xE4);
    store<tail>(g.out, k * window, g.out_bytes, v);
}

template <bool tail, int k, class group>
[[gnu::always_inline]] inline void unpack_window_at(group& g) {
    constexpr const window_plan& w = unpack_plan.w[k];
    if (tail && g.out_bytes <= static_cast<std::size_t>(k * window)) return;
    const __m512i a = g.template loaded_for<unpack_plan, k, 0>();
    __m512i v;
    if constexpr (w.loads == 2) {
        const __m512i b = g.template loaded_for<unpack_plan, k, 1>();
        v = _mm512_permutex2var_epi8(a, constant(w.index), b);
    } else {
        v = permute(constant(w.index), a);
    }
    v = multishift(constant(w.shift), v);
    v = _mm512_and_si512(v, _mm512_set1_epi16(static_cast<short>(0xF0FF)));
    store<tail>(g.out, k * window, g.out_bytes, v);
}

struct pack_windows_step {
    template <bool tail, int k, class group>
    [[gnu::always_inline]] static void window(group& g) {
        pack_window_at<tail, k>(g);
    }
};

struct unpack_windows_step {
    template <bool tail, int k, class group>
    [[gnu::always_inline]] static void window(group& g) {
        unpack_window_at<tail, k>(g);
    }
};

void pack(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    pack_groups_of<pack_windows_step>(in, records, out);
}

void unpack(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    unpack_groups_of<unpack_windows_step>(in, blocks, out);
}

}  // namespace

extern const codec_kernels kernels_avx512vbmi = {pack, unpack, pack_samples_scalar,
                                                 unpack_samples_scalar};

}  // namespace vokpak::detail
