// The avx512vbmi path: every 64 bytes of output are one "window", made from one or two 64-byte
// loads of the input by a byte permute (vpermb, or vpermt2b across two loads) and a multishift
// that gives each output byte the 8 bits at any offset of its quadword (vpmultishiftqb); pack
// merges two such permutes with a bitwise select, unpack clears the dropped halves with an AND.
// The indexes, bit offsets and masks of every window, and the groups' loads and stores, are
// planned at compile time in avx512vbmi_groups.hpp; a window whose bytes are not all inside its
// loads does not compile. The samples' kernels are the same windows over plans of their own
// (avx512vbmi_sample_plans.hpp): a sample's bits reach their block bytes by the permutes and the
// multishift directly, without a pass to byte pairs.
#include <immintrin.h>

#include "codec/avx512vbmi_groups.hpp"
#include "codec/avx512vbmi_sample_plans.hpp"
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

template <bool tail, int k, class group>
[[gnu::always_inline]] inline void sample_pack_window_at(group& g) {
    constexpr const window_plan& w = sample_pack_plan.w[k];
    static_assert(w.loads == 2);
    if (tail && g.out_bytes <= static_cast<std::size_t>(k * window)) return;
    const __m512i a = g.template loaded_for<sample_pack_plan, k, 0>();
    const __m512i b = g.template loaded_for<sample_pack_plan, k, 1>();
    const __m512i first = _mm512_permutex2var_epi8(a, constant(w.index), b);
    const __m512i gathered = _mm512_permutex2var_epi8(a, constant(w.gather), b);
    const __m512i later = multishift(constant(w.shift), gathered);
    // keep ? first : later, bit by bit
    const __m512i v = _mm512_ternarylogic_epi64(first, later, constant(w.keep), 0xE4);
    store<tail>(g.out, k * window, g.out_bytes, v);
}

template <bool tail, int k, class group>
[[gnu::always_inline]] inline void sample_unpack_window_at(group& g) {
    constexpr const window_plan& w = sample_unpack_plan.w[k];
    if (tail && g.out_bytes <= static_cast<std::size_t>(k * window)) return;
    const __m512i a = g.template loaded_for<sample_unpack_plan, k, 0>();
    __m512i v;
    if constexpr (w.loads == 2) {
        const __m512i b = g.template loaded_for<sample_unpack_plan, k, 1>();
        v = _mm512_permutex2var_epi8(a, constant(w.index), b);
    } else {
        v = permute(constant(w.index), a);
    }
    v = multishift(constant(w.shift), v);
    v = _mm512_and_si512(v, _mm512_set1_epi16(0x0FFF));
    store<tail>(g.out, k * window, g.out_bytes, v);
}

struct sample_pack_step {
    template <bool tail, int k, class group>
    [[gnu::always_inline]] static void window(group& g) {
        sample_pack_window_at<tail, k>(g);
    }
};

struct sample_unpack_step {
    template <bool tail, int k, class group>
    [[gnu::always_inline]] static void window(group& g) {
        sample_unpack_window_at<tail, k>(g);
    }
};

// Whether every one of n samples fits 12 bits: their OR, four registers at a time.
bool samples_fit(const std::uint16_t* in, std::size_t n) noexcept {
    __m512i any0 = _mm512_setzero_si512(), any1 = any0, any2 = any0, any3 = any0;
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        any0 = _mm512_or_si512(any0, _mm512_loadu_si512(in + i));
        any1 = _mm512_or_si512(any1, _mm512_loadu_si512(in + i + 32));
        any2 = _mm512_or_si512(any2, _mm512_loadu_si512(in + i + 64));
        any3 = _mm512_or_si512(any3, _mm512_loadu_si512(in + i + 96));
    }
    for (; i < n; i += 32) {
        const std::size_t left = n - i;
        const __mmask32 m = left >= 32 ? ~__mmask32{0} : (__mmask32{1} << left) - 1;
        any0 = _mm512_or_si512(any0, _mm512_maskz_loadu_epi16(m, in + i));
    }
    const __m512i any = _mm512_or_si512(_mm512_or_si512(any0, any1), _mm512_or_si512(any2, any3));
    return _mm512_test_epi16_mask(any, _mm512_set1_epi16(static_cast<short>(0xF000))) == 0;
}

bool pack_samples(const std::uint16_t* samples, std::size_t records, std::uint8_t* out) noexcept {
    if (!samples_fit(samples, records * 24)) return false;
    group_loop<pack_group, record_size, block_size>(
        reinterpret_cast<const std::uint8_t*>(samples), records, out,
        [](auto tail, const std::uint8_t* from, std::size_t from_bytes, std::uint8_t* to,
           std::size_t to_bytes) {
            windows_at<sample_pack_step, tail, sample_pack_plan.loads>(
                from, from_bytes, to, to_bytes, std::make_integer_sequence<int, pack_windows>{});
        });
    return true;
}

void unpack_samples(const std::uint8_t* in, std::size_t blocks, std::uint16_t* samples) noexcept {
    group_loop<unpack_group, block_size, record_size>(
        in, blocks, reinterpret_cast<std::uint8_t*>(samples),
        [](auto tail, const std::uint8_t* from, std::size_t from_bytes, std::uint8_t* to,
           std::size_t to_bytes) {
            windows_at<sample_unpack_step, tail, sample_unpack_plan.loads>(
                from, from_bytes, to, to_bytes, std::make_integer_sequence<int, unpack_windows>{});
        });
}

}  // namespace

extern const codec_kernels kernels_avx512vbmi = {pack, unpack, pack_samples, unpack_samples};

}  // namespace vokpak::detail
