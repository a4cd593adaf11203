// The avx512vbmi path's sample plans run through a model of the instructions they feed (the byte
// permutes, the multishift, the bitwise select and the AND), so that a processor without
// AVX-512 VBMI holds them to the scalar path's bytes too: every window of a group of 16
// records, packed from samples and restored into them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "avx512vbmi_plan_copy.hpp"
#include "codec/codec_paths.hpp"

namespace {

using test::plan_copy;
using test::window_copy;

// vpmultishiftqb: the 8 bits of the quadword at `q` from bit `at` on, wrapping round.
std::uint8_t multishift(const std::uint8_t* q, unsigned at) {
    std::uint64_t v = 0;
    for (int b = 0; b < 8; ++b) v |= std::uint64_t{q[b]} << (8 * b);
    at &= 63;
    return static_cast<std::uint8_t>(at ? v >> at | v << (64 - at) : v);
}

// One window of `plan` over the group at `in`: pack merges the permute of `index` with the
// multishift of the permute of `gather` under `keep`; unpack multishifts the permute of `index`
// and keeps 12 bits of each 16.
void model_window(const plan_copy& plan, int k, const std::uint8_t* in, std::uint8_t* out,
                  bool pack) {
    const window_copy& w = plan.w[k];
    std::uint8_t loads[128] = {};
    for (int n = 0; n < w.loads; ++n) std::memcpy(loads + 64 * n, in + plan.load_at[w.load[n]], 64);
    const int bits = w.loads == 2 ? 127 : 63;  // vpermt2b's index bits, or vpermb's
    std::uint8_t first[64], gathered[64];
    for (int i = 0; i < 64; ++i) {
        first[i] = loads[w.index[i] & bits];
        gathered[i] = loads[w.gather[i] & bits];
    }
    for (int i = 0; i < 64; ++i) {
        if (pack) {
            const std::uint8_t later = multishift(gathered + (i & ~7), w.shift[i]);
            out[i] = static_cast<std::uint8_t>((first[i] & w.keep[i]) | (later & ~w.keep[i]));
        } else {
            const std::uint8_t v = multishift(first + (i & ~7), w.shift[i]);
            out[i] = static_cast<std::uint8_t>(i % 2 ? v & 0x0F : v);
        }
    }
}

TEST(Avx512vbmiSamplePlans, GiveTheScalarPathsBytesAndSamples) {
    std::mt19937 gen(12);
    for (int round = 0; round < 50; ++round) {
        std::uint16_t samples[16 * 24];
        for (auto& s : samples) s = static_cast<std::uint16_t>(gen() & 0xFFF);
        if (round == 0) std::fill(std::begin(samples), std::end(samples), 0xFFF);
        std::uint8_t expected[16 * 36];
        ASSERT_TRUE(vokpak::detail::pack_samples_scalar(samples, 16, expected));

        // Samples in memory as the processor holds them, little-endian.
        std::uint8_t in[16 * 48];
        for (int i = 0; i < 16 * 24; ++i) {
            in[2 * i] = static_cast<std::uint8_t>(samples[i]);
            in[2 * i + 1] = static_cast<std::uint8_t>(samples[i] >> 8);
        }
        std::uint8_t blocks[16 * 36];
        const plan_copy& pack = test::sample_pack_plan_copy;
        ASSERT_EQ(pack.windows * 64, 16 * 36);
        for (int k = 0; k < pack.windows; ++k) model_window(pack, k, in, blocks + 64 * k, true);
        EXPECT_EQ(std::memcmp(blocks, expected, sizeof blocks), 0) << "round " << round;

        std::uint8_t restored[16 * 48];
        const plan_copy& unpack = test::sample_unpack_plan_copy;
        ASSERT_EQ(unpack.windows * 64, 16 * 48);
        for (int k = 0; k < unpack.windows; ++k)
            model_window(unpack, k, expected, restored + 64 * k, false);
        EXPECT_EQ(std::memcmp(restored, in, sizeof restored), 0) << "round " << round;
    }
}

}  // namespace
