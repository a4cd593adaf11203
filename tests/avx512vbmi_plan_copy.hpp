// The avx512vbmi path's sample plans as plain data: copied at compile time by
// avx512vbmi_plan_copy.cpp, the one file of the test built with the path's instruction sets (its
// header needs them), and read by avx512vbmi_plans_test.cpp, built for any x86-64.
#pragma once

#include <cstdint>

namespace test {

struct window_copy {
    int loads;    // 1 or 2 loads, 64 bytes apart
    int load[2];  // which of the group's loads
    std::uint8_t index[64], gather[64], shift[64], keep[64];
};

struct plan_copy {
    int windows;
    int load_at[24];  // each load's offset in the group
    window_copy w[12];
};

extern const plan_copy sample_pack_plan_copy;
extern const plan_copy sample_unpack_plan_copy;

}  // namespace test
