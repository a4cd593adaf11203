// The wasm_simd128 path, WebAssembly's 128-bit SIMD, one record or block at a time in the steps
// of the ssse3 path. Every byte permutation is a swizzle with a constant index vector and every
// join of two registers' halves a shuffle that keeps each 64-bit half in place, which engines
// compile to one byte shuffle and one blend (a shuffle of other constant lanes has its mask
// rebuilt inside the loop).
//
// Pack reads inside the record and writes 4 bytes past its block (the next block's start), the
// last record through a local buffer; unpack reads 4 bytes past the block (the next block's
// start), the last block from a local buffer, and writes only the record.
#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "codec/codec_paths.hpp"

namespace vokpak::detail {
namespace {

// The low 8 bytes of one register with the high 8 of another: a blend, one instruction.
inline v128_t low_high(v128_t low, v128_t high) {
    return wasm_i64x2_shuffle(low, high, 0, 3);
}

// Pack: a register holding pairs j to j + 3 in one half and pairs j + 12 to j + 15 in the other
// becomes the 12 bytes of groups j to j + 3 at its start. `gather` turns each pair into a 16-bit
// lane first byte high, alternating pair j + k and pair j + 12 + k; shifted down to its 12-bit
// word code, a dot product with (4096, 1) joins the two word codes of a group into its 24 bits,
// which a swizzle puts out high byte first.
struct pack_steps {
    v128_t gather_low_first;   // pairs j.. in the low half
    v128_t gather_high_first;  // pairs j.. in the high half
    v128_t join;
    v128_t spill;

    pack_steps()
        : gather_low_first(wasm_i8x16_make(1, 0, 9, 8, 3, 2, 11, 10, 5, 4, 13, 12, 7, 6, 15, 14)),
          gather_high_first(wasm_i8x16_make(9, 8, 1, 0, 11, 10, 3, 2, 13, 12, 5, 4, 15, 14, 7, 6)),
          join(wasm_i16x8_make(4096, 1, 4096, 1, 4096, 1, 4096, 1)),
          spill(wasm_i8x16_make(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1)) {}

    v128_t groups(v128_t s, v128_t gather) const {
        const v128_t words = wasm_u16x8_shr(wasm_i8x16_swizzle(s, gather), 4);
        return wasm_i8x16_swizzle(wasm_i32x4_dot_i16x8(words, join), spill);
    }
};

// Packs `records` records, each from its three 16-byte loads x, y, z (pairs 0-7, 8-15, 16-23):
// groups 0-3 are pairs 0-3 and 12-15 (x low, y high), groups 4-7 pairs 4-7 and 16-19 (x high,
// z low) and groups 8-11 pairs 8-11 and 20-23 (y low, z high).
void pack(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept {
    if (records == 0) return;
    const pack_steps steps;
    auto one = [&](const std::uint8_t* p, std::uint8_t* o) {
        const v128_t x = wasm_v128_load(p), y = wasm_v128_load(p + 16), z = wasm_v128_load(p + 32);
        wasm_v128_store(o, steps.groups(low_high(x, y), steps.gather_low_first));
        wasm_v128_store(o + 12, steps.groups(low_high(z, x), steps.gather_high_first));
        wasm_v128_store(o + 24, steps.groups(low_high(y, z), steps.gather_low_first));
    };
    for (std::size_t r = 0; r + 1 < records; ++r, in += record_size, out += block_size)
        one(in, out);
    alignas(16) std::uint8_t last[block_size + 4];
    one(in, last);
    std::memcpy(out, last, block_size);
}

// Unpack: four groups (a, b, c) at the start of a register become their pairs. `gather` puts
// the first pair of each group as (a, b) in file order and the second as the word b:c low byte
// first; a multiply by (1, 16) per half shifts the second into its two bytes, a mask clears the
// low half of each first pair's second byte, and `order` swaps the second pair's bytes back and
// puts the halves where the record wants them.
struct unpack_steps {
    v128_t gather;
    v128_t shift;
    v128_t keep;
    v128_t order_low_first;   // first pairs to the low half
    v128_t order_high_first;  // first pairs to the high half

    unpack_steps()
        : gather(wasm_i8x16_make(0, 1, 3, 4, 6, 7, 9, 10, 2, 1, 5, 4, 8, 7, 11, 10)),
          shift(shift_from_memory()),
          keep(wasm_i16x8_make(-3841, -3841, -3841, -3841, -1, -1, -1, -1)),  // 0xF0FF
          order_low_first(wasm_i8x16_make(0, 1, 2, 3, 4, 5, 6, 7, 9, 8, 11, 10, 13, 12, 15, 14)),
          order_high_first(wasm_i8x16_make(9, 8, 11, 10, 13, 12, 15, 14, 0, 1, 2, 3, 4, 5, 6, 7)) {}

    // The multiplier (1, 1, 1, 1, 16, 16, 16, 16) read from memory: a constant the compiler
    // knows it expands into lane-by-lane shifts, where one multiply does.
    static v128_t shift_from_memory() {
        alignas(16) static const std::uint16_t lanes[8] = {1, 1, 1, 1, 16, 16, 16, 16};
        return *reinterpret_cast<const volatile v128_t*>(lanes);
    }

    v128_t pairs(v128_t x, v128_t order) const {
        const v128_t lanes = wasm_i16x8_mul(wasm_i8x16_swizzle(x, gather), shift);
        return wasm_i8x16_swizzle(wasm_v128_and(lanes, keep), order);
    }
};

// Restores `blocks` blocks from their loads at block bytes 0, 12 and 24 (groups 0-3, 4-7,
// 8-11): the first gives pairs 0-3 low and 12-15 high, the second pairs 16-19 low and 4-7 high,
// the third pairs 8-11 low and 20-23 high, which join into the record's three 16 bytes. The last
// block is copied to a local buffer first, so nothing is read
// past the input.
void unpack(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept {
    if (blocks == 0) return;
    const unpack_steps steps;
    auto one = [&](const std::uint8_t* p, std::uint8_t* o) {
        const v128_t a = wasm_v128_load(p), b = wasm_v128_load(p + 12), c = wasm_v128_load(p + 24);
        const v128_t p0 = steps.pairs(a, steps.order_low_first);
        const v128_t p1 = steps.pairs(b, steps.order_high_first);
        const v128_t p2 = steps.pairs(c, steps.order_low_first);
        wasm_v128_store(o, low_high(p0, p1));
        wasm_v128_store(o + 16, low_high(p2, p0));
        wasm_v128_store(o + 32, low_high(p1, p2));
    };
    for (std::size_t r = 0; r + 1 < blocks; ++r, in += block_size, out += record_size) one(in, out);
    alignas(16) std::uint8_t last[block_size + 4] = {};
    std::memcpy(last, in, block_size);
    one(last, out);
}

}  // namespace

extern const codec_kernels kernels_wasm_simd128 = {pack, unpack, pack_samples_scalar,
                                                   unpack_samples_scalar};

}  // namespace vokpak::detail
