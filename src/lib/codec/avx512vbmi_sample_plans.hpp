// The avx512vbmi path's plans for 12-bit samples, from the planner of avx512vbmi_groups.hpp:
// where each window's bytes come from when the input is samples (pack) or the output is (unpack).
// Included only by files compiled for avx512f, avx512bw and avx512vbmi: the path's, and a test's
// that copies the plans' constants for a model of the instructions.
#pragma once

#include "codec/avx512vbmi_groups.hpp"

namespace vokpak::detail {
namespace {

// Pack: sample j of a record and sample j + 12 make block bytes 3j to 3j + 2, the 24-bit word
// s_j << 12 | s_{j+12} big-endian. The gathered permute puts each s_j an output quadword needs
// as a little-endian word in a slot of its quadword, from which the multishift takes bits 4 to
// 11 for byte 3j and bits 0 to 3 (from 4 below the word, the quadword wrapping round) for the
// high half of 3j + 1; the first permute puts the high byte of s_{j+12} at 3j + 1, whose high
// half is 0 in a sample that fits 12 bits, and its low byte at 3j + 2. The select keeps the first
// permute's bits under 0x00 at 3j, 0x0F at 3j + 1 and 0xFF at 3j + 2.
constexpr window_sources sample_pack_sources(int k) {
    window_sources w{};
    for (int& g : w.gathered) g = -1;
    for (int q = 0; q < window; q += 8) {
        int slots = 0, slot_of_group = -1, last_group = -1;
        for (int i = q; i < q + 8; ++i) {
            const int o = k * window + i;  // the block byte, counted from the group's start
            const int r = o / block_bytes * record_bytes;
            const int group = o / 3, j = o % block_bytes / 3, kind = o % 3;
            w.keep[i] = kind == 0 ? 0x00 : kind == 1 ? 0x0F : 0xFF;
            w.first[i] = kind == 0 ? -1 : r + 2 * (j + 12) + (kind == 1 ? 1 : 0);
            w.shift[i] = 0;
            if (kind == 2) continue;
            if (group != last_group) {
                if (slots == 4) plan_fails("more than four samples for one quadword");
                slot_of_group = slots++;
                last_group = group;
                w.gathered[q + 2 * slot_of_group] = r + 2 * j;
                w.gathered[q + 2 * slot_of_group + 1] = r + 2 * j + 1;
            }
            const int bit = 16 * slot_of_group;
            w.shift[i] = static_cast<std::uint8_t>((kind == 0 ? bit + 4 : bit - 4) & 63);
        }
    }
    return w;
}

// Unpack: output sample j of a record (j < 12) is the bytes y, x (block bytes 3j + 1, 3j) as a
// little-endian word shifted down 4; sample j + 12 is the bytes z, y (3j + 2, 3j + 1) as a word.
// The permute puts each sample's two bytes in its own place, the multishift takes 8 bits for
// each of its bytes, and an AND leaves 12 bits of each word.
constexpr window_sources sample_unpack_sources(int k) {
    window_sources w{};
    for (int i = 0; i < window; ++i) {
        const int o = k * window + i;  // the output byte, counted from the group's start
        const int b = o / record_bytes * block_bytes, t = o % record_bytes / 2, high = o % 2;
        const int base = 8 * (i % 8 - high);  // the bit where the sample's word starts
        w.gathered[i] = -1;
        if (t < 12) {
            w.first[i] = b + 3 * t + (high ? 0 : 1);
            w.shift[i] = static_cast<std::uint8_t>(base + 4 + 8 * high);
        } else {
            w.first[i] = b + 3 * (t - 12) + (high ? 1 : 2);
            w.shift[i] = static_cast<std::uint8_t>(base + 8 * high);
        }
        w.shift[i] &= 63;
    }
    return w;
}

constexpr auto sample_pack_plan =
    plan<pack_windows>(sample_pack_sources, (pack_group * record_size));
constexpr auto sample_unpack_plan =
    plan<unpack_windows>(sample_unpack_sources, (unpack_group * block_size));

}  // namespace
}  // namespace vokpak::detail
