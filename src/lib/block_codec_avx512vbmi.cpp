// The avx512vbmi path: every 64 bytes of output are one "window", made from one or two 64-byte
// loads of the input by a byte permute (vpermb, or vpermt2b across two loads) and a multishift
// that gives each output byte the 8 bits at any offset of its quadword (vpmultishiftqb); pack
// merges two such permutes with a bitwise select, unpack clears the dropped halves with an AND.
// The indexes, bit offsets and masks of every window are worked out at compile time from where
// each output byte's bits come from, and a window whose bytes are not all inside its loads does
// not compile.
//
// Pack works on groups of 16 records (768 bytes in, nine windows out), unpack on groups of 4
// blocks (144 bytes in, three windows out). Every load and store of a whole group lies inside
// it; the records or blocks after the last whole group go through the same windows with masked
// loads and stores, which touch no byte outside the buffers.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <utility>

#include "codec_paths.hpp"

namespace vokpak::detail {
namespace {

constexpr int window = 64;

// The constants of one window, and where in its group its loads are.
struct window_plan {
    int load;        // the offset of its first load; the second, if any, is 64 bytes on
    bool two_loads;  // whether its bytes need both
    alignas(window) std::uint8_t index[window];   // the permute's indexes into the loads
    alignas(window) std::uint8_t shift[window];   // the multishift's bit offsets
    alignas(window) std::uint8_t gather[window];  // pack: the second permute's indexes
    alignas(window) std::uint8_t keep[window];    // pack: the bits kept from the first permute
};

// Places the loads of a window that reads input bytes lo to hi of a group of `group` bytes: at
// lo where they fit inside the group, else as far on as they go.
constexpr void place_loads(window_plan& w, int lo, int hi, int group) {
    w.two_loads = hi - lo >= window;
    const int reach = w.two_loads ? 2 * window : window;
    w.load = lo + reach <= group ? lo : group - reach;
    if (w.load < 0 || hi >= w.load + reach) throw "a window needs bytes outside its loads";
}

// The lowest and highest of the input bytes a window draws on.
struct byte_span {
    int lo = 1 << 30, hi = -1;
    constexpr int use(int byte) {
        lo = byte < lo ? byte : lo;
        hi = byte > hi ? byte : hi;
        return byte;
    }
};

constexpr int block_bytes = static_cast<int>(block_size);
constexpr int record_bytes = static_cast<int>(record_size);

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
// then finds R[2j+25] at m(p) and R[2j+24] at m(p) + 1, where byte 3j + 1 at p - 1 looks for
// R[2j+24] too; a group split by a quadword boundary would want byte 1 twice only if 3j + 1
// were a quadword's last byte and 3j + 2 its first, which cannot be. So every window has the
// same bit offsets, and the masks repeat every three windows.

constexpr std::size_t pack_group = 16;  // records
constexpr int pack_windows = 9;
static_assert(pack_group * block_size == pack_windows * window);

constexpr window_plan pack_window(int k) {
    window_plan w{};
    byte_span span;
    int first[window], gathered[window];
    for (int& g : gathered) g = -1;
    auto gather_at = [&](int i, int byte) {
        if (gathered[i] >= 0 && gathered[i] != byte) throw "two bytes gathered into one place";
        gathered[i] = span.use(byte);
    };
    for (int i = 0; i < window; ++i) {
        const int o = k * window + i;  // the block byte, counted from the group's start
        const int r = o / block_bytes * record_bytes;
        const int j = o % block_bytes / 3, kind = o % block_bytes % 3;
        const int quad = i - i % 8, m = (8 - i % 8) % 8;
        w.shift[i] = static_cast<std::uint8_t>(8 * m + 4);
        w.keep[i] = kind == 0 ? 0xFF : kind == 1 ? 0xF0 : 0x00;
        first[i] = kind == 2 ? -1 : span.use(r + 2 * j + kind);
        if (kind == 1) gather_at(quad + m, r + 2 * j + 24);
        if (kind == 2) {
            gather_at(quad + m, r + 2 * j + 25);
            gather_at(quad + (m + 1) % 8, r + 2 * j + 24);
        }
    }
    place_loads(w, span.lo, span.hi, static_cast<int>(pack_group * record_size));
    for (int i = 0; i < window; ++i) {
        w.index[i] = static_cast<std::uint8_t>(first[i] < 0 ? 0 : first[i] - w.load);
        w.gather[i] = static_cast<std::uint8_t>(gathered[i] < 0 ? 0 : gathered[i] - w.load);
    }
    return w;
}

// ---- Unpack ----
//
// Record bytes 2j and 2j + 1 (j < 12) are block byte 3j and the high half of 3j + 1: the
// permute puts 3j and 3j + 1 in their places and the multishift leaves them there. Bytes
// 2j + 24 and 2j + 25 are the low half of 3j + 1 with the high half of 3j + 2, and the low half
// of 3j + 2: the permute puts 3j + 2 and 3j + 1 at 2j + 24 and 2j + 25, and the multishift takes
// the 8 bits from the high half of 3j + 2 on, and the 4 bits before 3j + 2's. The AND then
// clears the low half of every second byte.

constexpr std::size_t unpack_group = 4;  // blocks
constexpr int unpack_windows = 3;
static_assert(unpack_group * record_size == unpack_windows * window);

constexpr window_plan unpack_window(int k) {
    window_plan w{};
    byte_span span;
    int source[window];
    for (int i = 0; i < window; ++i) {
        const int o = k * window + i;  // the record byte, counted from the group's start
        const int b = o / record_bytes * block_bytes, r = o % record_bytes, p = i % 8;
        if (r < 24) {
            source[i] = span.use(b + 3 * (r / 2) + r % 2);
            w.shift[i] = static_cast<std::uint8_t>(8 * p);
        } else {
            source[i] = span.use(b + 3 * ((r - 24) / 2) + (r % 2 == 0 ? 2 : 1));
            w.shift[i] = static_cast<std::uint8_t>((r % 2 == 0 ? 8 * p + 4 : 8 * p - 12) & 63);
        }
    }
    place_loads(w, span.lo, span.hi, static_cast<int>(unpack_group * block_size));
    for (int i = 0; i < window; ++i) w.index[i] = static_cast<std::uint8_t>(source[i] - w.load);
    return w;
}

template <int count>
struct window_plans {
    window_plan at[count];
};

template <int count>
constexpr window_plans<count> plan_windows(window_plan (*plan)(int)) {
    window_plans<count> out{};
    for (int k = 0; k < count; ++k) out.at[k] = plan(k);
    return out;
}

constexpr auto pack_plans = plan_windows<pack_windows>(pack_window);
constexpr auto unpack_plans = plan_windows<unpack_windows>(unpack_window);

constexpr bool same_bytes(const std::uint8_t* a, const std::uint8_t* b) {
    for (int i = 0; i < window; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The pack windows share their bit offsets, and their masks repeat every three windows: the
// loop holds 4 registers of them, not 18.
constexpr bool pack_constants_shared() {
    for (int k = 0; k < pack_windows; ++k) {
        if (!same_bytes(pack_plans.at[k].shift, pack_plans.at[0].shift)) return false;
        if (!same_bytes(pack_plans.at[k].keep, pack_plans.at[k % 3].keep)) return false;
    }
    return true;
}
static_assert(pack_constants_shared());

// ---- The loops ----

inline __m512i constant(const std::uint8_t* bytes) {
    return _mm512_load_si512(bytes);
}

// The unmasked forms of these two start from an undefined register, which GCC 12 takes for an
// uninitialised one; under a mask of every byte they are the same instructions.
constexpr __mmask64 every_byte = ~__mmask64{0};

inline __m512i permute(__m512i index, __m512i a) {
    return _mm512_maskz_permutexvar_epi8(every_byte, index, a);
}

inline __m512i multishift(__m512i shifts, __m512i data) {
    return _mm512_maskz_multishift_epi64_epi8(every_byte, shifts, data);
}

// Bytes 0 to n - 1 of a window (all of them when n >= 64).
inline __mmask64 first_bytes(std::size_t n) {
    return n >= window ? every_byte : (__mmask64{1} << n) - 1;
}

// The 64 bytes at `offset` of a group, or in a tail (`bytes` of it left) those inside it and 0
// for the rest.
template <bool tail>
inline __m512i load(const std::uint8_t* group, int offset, std::size_t bytes) {
    if constexpr (!tail) {
        return _mm512_loadu_si512(group + offset);
    } else {
        if (bytes <= static_cast<std::size_t>(offset)) return _mm512_setzero_si512();
        return _mm512_maskz_loadu_epi8(first_bytes(bytes - offset), group + offset);
    }
}

template <bool tail>
inline void store(std::uint8_t* group, int offset, std::size_t bytes, __m512i v) {
    if constexpr (!tail) {
        _mm512_storeu_si512(group + offset, v);
    } else {
        _mm512_mask_storeu_epi8(group + offset, first_bytes(bytes - offset), v);
    }
}

// Keeps a loaded register that the traffic does not store.
inline void loaded(__m512i v) {
    asm volatile("" : : "v"(v));
}

template <work what, bool tail, int k>
[[gnu::always_inline]] inline void pack_window_at(const std::uint8_t* in, std::size_t in_bytes,
                                                  std::uint8_t* out, std::size_t out_bytes) {
    constexpr const window_plan& w = pack_plans.at[k];
    static_assert(w.two_loads);
    if (tail && out_bytes <= static_cast<std::size_t>(k * window)) return;
    const __m512i a = load<tail>(in, w.load, in_bytes);
    const __m512i b = load<tail>(in, w.load + window, in_bytes);
    __m512i v = a;
    if constexpr (what == work::codec) {
        const __m512i first = _mm512_permutex2var_epi8(a, constant(w.index), b);
        const __m512i gathered = _mm512_permutex2var_epi8(a, constant(w.gather), b);
        const __m512i later = multishift(constant(w.shift), gathered);
        v = _mm512_ternarylogic_epi64(constant(pack_plans.at[k % 3].keep), first, later, 0xCA);
    } else {
        loaded(b);
    }
    store<tail>(out, k * window, out_bytes, v);
}

template <work what, bool tail, int k>
[[gnu::always_inline]] inline void unpack_window_at(const std::uint8_t* in, std::size_t in_bytes,
                                                    std::uint8_t* out, std::size_t out_bytes) {
    constexpr const window_plan& w = unpack_plans.at[k];
    if (tail && out_bytes <= static_cast<std::size_t>(k * window)) return;
    const __m512i a = load<tail>(in, w.load, in_bytes);
    __m512i v = a;
    if constexpr (w.two_loads) {
        const __m512i b = load<tail>(in, w.load + window, in_bytes);
        if constexpr (what == work::codec)
            v = _mm512_permutex2var_epi8(a, constant(w.index), b);
        else
            loaded(b);
    } else if constexpr (what == work::codec) {
        v = permute(constant(w.index), a);
    }
    if constexpr (what == work::codec) {
        v = multishift(constant(w.shift), v);
        v = _mm512_and_si512(v, _mm512_set1_epi16(static_cast<short>(0xF0FF)));
    }
    store<tail>(out, k * window, out_bytes, v);
}

template <work what, bool tail, int... k>
[[gnu::always_inline]] inline void pack_windows_at(const std::uint8_t* in, std::size_t in_bytes,
                                                   std::uint8_t* out, std::size_t out_bytes,
                                                   std::integer_sequence<int, k...>) {
    (pack_window_at<what, tail, k>(in, in_bytes, out, out_bytes), ...);
}

template <work what, bool tail, int... k>
[[gnu::always_inline]] inline void unpack_windows_at(const std::uint8_t* in, std::size_t in_bytes,
                                                     std::uint8_t* out, std::size_t out_bytes,
                                                     std::integer_sequence<int, k...>) {
    (unpack_window_at<what, tail, k>(in, in_bytes, out, out_bytes), ...);
}

template <work what>
void pack(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    constexpr std::size_t in_step = pack_group * record_size, out_step = pack_group * block_size;
    constexpr auto windows = std::make_integer_sequence<int, pack_windows>{};
    std::size_t left = records;
    for (; left >= pack_group; left -= pack_group, in += in_step, out += out_step)
        pack_windows_at<what, false>(in, in_step, out, out_step, windows);
    if (left > 0)
        pack_windows_at<what, true>(in, left * record_size, out, left * block_size, windows);
}

template <work what>
void unpack(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    constexpr std::size_t in_step = unpack_group * block_size, out_step = unpack_group * record_size;
    constexpr auto windows = std::make_integer_sequence<int, unpack_windows>{};
    std::size_t left = blocks;
    for (; left >= unpack_group; left -= unpack_group, in += in_step, out += out_step)
        unpack_windows_at<what, false>(in, in_step, out, out_step, windows);
    if (left > 0)
        unpack_windows_at<what, true>(in, left * block_size, out, left * record_size, windows);
}

}  // namespace

extern const codec_kernels kernels_avx512vbmi = {pack<work::codec>, unpack<work::codec>,
                                                 pack<work::traffic>, unpack<work::traffic>};

}  // namespace vokpak::detail
