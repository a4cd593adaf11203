#include "vokpak/block_codec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "codec/cpu_features.hpp"
#include "fenced_pages.hpp"
#include "support.hpp"

namespace {

using test::bytes;
using vokpak::codec_path;

// What the record code gives for `input` when its characters are written one bit at a time.
bytes reference_blocks(const bytes& input) {
    test::scratch_dir dir;
    return test::reference_pack(input, dir);
}

bytes pack(codec_path path, const bytes& input) {
    bytes out(vokpak::packed_size(input.size()));
    vokpak::pack_records(path, input.data(), input.size() / 48, out.data());
    return out;
}

class BlockCodec : public testing::TestWithParam<codec_path> {};

TEST_P(BlockCodec, WorkedCountingRecord) {
    bytes record(48);
    for (int n = 0; n < 48; ++n) record[n] = static_cast<std::uint8_t>(n);
    const bytes expected = {0x00, 0x01, 0x81, 0x02, 0x01, 0xA1, 0x04, 0x01, 0xC1, 0x06, 0x01, 0xE1,
                            0x08, 0x02, 0x02, 0x0A, 0x02, 0x22, 0x0C, 0x02, 0x42, 0x0E, 0x02, 0x62,
                            0x10, 0x12, 0x82, 0x12, 0x12, 0xA2, 0x14, 0x12, 0xC2, 0x16, 0x12, 0xE2};
    EXPECT_EQ(pack(GetParam(), record), expected);
}

TEST_P(BlockCodec, UniformRecords) {
    struct {
        bytes pair;
        bytes group;
    } cases[] = {{{0x12, 0x34}, {0x12, 0x31, 0x23}},
                 {{0x00, 0x00}, {0x00, 0x00, 0x00}},
                 {{0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
                 {{0xFF, 0x0F}, {0xFF, 0x0F, 0xF0}}};
    for (const auto& c : cases) {
        bytes record, expected;
        for (int k = 0; k < 24; ++k) record.insert(record.end(), c.pair.begin(), c.pair.end());
        for (int j = 0; j < 12; ++j)
            expected.insert(expected.end(), c.group.begin(), c.group.end());
        EXPECT_EQ(pack(GetParam(), record), expected);
    }
}

// 65,536 records in which every pair position takes every one of the 65,536 pair values (pair
// k of record v is (v * (2k + 1) + k) mod 65,536, a different order at each position).
bytes every_pair_value_everywhere() {
    bytes input(65536 * 48);
    for (std::uint32_t v = 0; v < 65536; ++v) {
        for (std::uint32_t k = 0; k < 24; ++k) {
            const std::uint32_t value = (v * (2 * k + 1) + k) & 0xFFFF;
            input[48 * v + 2 * k] = static_cast<std::uint8_t>(value >> 8);
            input[48 * v + 2 * k + 1] = static_cast<std::uint8_t>(value);
        }
    }
    return input;
}

TEST_P(BlockCodec, EveryPairValueAtEveryPositionMatchesRecordCode) {
    const bytes input = every_pair_value_everywhere();
    EXPECT_EQ(pack(GetParam(), input), reference_blocks(input));
}

// The blocks come from the record code, not from the packer: every 12-bit word at every
// position is restored, with the low half of each second byte 0.
TEST_P(BlockCodec, UnpackRestoresEveryWordAtEveryPosition) {
    const bytes input = every_pair_value_everywhere();
    const bytes blocks = reference_blocks(input);
    bytes restored(input.size());
    vokpak::unpack_records(GetParam(), blocks.data(), blocks.size() / 36, restored.data());
    EXPECT_EQ(restored, test::kept_halves(input));
}

// Buffers of 0 to 17 units against either end of a fenced page, at every alignment modulo 16:
// no path touches a byte outside its input or output, and every path gives the scalar bytes.
TEST_P(BlockCodec, StaysInsideBuffersOfAnyLengthAndAlignment) {
    test::fenced_pages in_pages, out_pages;
    for (std::size_t units = 0; units <= 17; ++units) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
            for (bool at_end : {false, true}) {
                const bytes records =
                    test::random_bytes(units * 48, static_cast<std::uint32_t>(units));
                const bytes blocks = pack(codec_path::scalar, records);
                SCOPED_TRACE(testing::Message() << units << " units, offset " << offset
                                                << (at_end ? " from the end" : " from the start"));

                std::uint8_t* in = in_pages.place(records.size(), offset, at_end);
                std::uint8_t* out = out_pages.place(blocks.size(), (offset * 7) % 16, at_end);
                std::copy(records.begin(), records.end(), in);
                vokpak::pack_records(GetParam(), in, units, out);
                EXPECT_EQ(bytes(out, out + blocks.size()), blocks);
                EXPECT_TRUE(out_pages.untouched_around(out, blocks.size()));
                EXPECT_TRUE(std::equal(records.begin(), records.end(), in));

                in = in_pages.place(blocks.size(), offset, at_end);
                out = out_pages.place(records.size(), (offset * 7) % 16, at_end);
                std::copy(blocks.begin(), blocks.end(), in);
                vokpak::unpack_records(GetParam(), in, units, out);
                EXPECT_EQ(bytes(out, out + records.size()), test::kept_halves(records));
                EXPECT_TRUE(out_pages.untouched_around(out, records.size()));
            }
        }
    }
}

TEST_P(BlockCodec, RandomRecordsMatchRecordCode) {
    const bytes input = test::random_bytes(4096 * 48, 42);
    EXPECT_EQ(pack(GetParam(), input), reference_blocks(input));
}

TEST_P(BlockCodec, LowHalvesOfSecondBytesLeaveNoTrace) {
    bytes a = test::random_bytes(10 * 48, 3), b = a;
    for (std::size_t i = 1; i < b.size(); i += 2) b[i] ^= 0x0F;
    EXPECT_EQ(pack(GetParam(), a), pack(GetParam(), b));
}

// Unpacking a packed record gives the record back with the low half of every second byte 0.
TEST_P(BlockCodec, UnpackOfPackClearsOnlyLowHalvesOfSecondBytes) {
    for (std::size_t records : {0, 1, 2, 7, 300}) {
        const bytes input = test::random_bytes(records * 48, static_cast<std::uint32_t>(records));
        const bytes packed = pack(GetParam(), input);
        bytes restored(vokpak::unpacked_size(packed.size()));
        vokpak::unpack_records(GetParam(), packed.data(), records, restored.data());
        EXPECT_EQ(restored, test::kept_halves(input)) << records << " records";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, BlockCodec, testing::ValuesIn(test::supported_codec_paths()),
                         [](const auto& info) { return vokpak::codec_path_name(info.param); });

TEST(BlockCodecSizes, PackedSizeCountsWholeRecordsOnly) {
    struct {
        std::uint64_t in, out;
    } cases[] = {{0, 0},
                 {47, 0},
                 {48, 36},
                 {95, 36},
                 {96, 72},
                 {4800, 3600},
                 {100000000, 74999988},
                 {1ull << 40, (1ull << 40) / 48 * 36}};
    for (const auto& c : cases) EXPECT_EQ(vokpak::packed_size(c.in), c.out) << c.in;
}

TEST(BlockCodecSizes, UnpackedSizeCountsWholeBlocksOnly) {
    struct {
        std::uint64_t in, out;
    } cases[] = {{0, 0},
                 {35, 0},
                 {36, 48},
                 {71, 48},
                 {72, 96},
                 {74999988, 99999984},
                 // The largest count that fits, and past it the largest std::uint64_t.
                 {~0ull / 48 * 36, ~0ull / 48 * 48},
                 {~0ull / 48 * 36 + 36, ~0ull},
                 {~0ull, ~0ull}};
    for (const auto& c : cases) EXPECT_EQ(vokpak::unpacked_size(c.in), c.out) << c.in;
}

// The values a program built against an earlier release passes for the paths it knew.
TEST(CodecPaths, ReleasedPathsKeepTheirNumbersAndNames) {
    struct {
        codec_path path;
        int number;
        const char* name;
    } cases[] = {{codec_path::scalar, 0, "scalar"},
                 {codec_path::ssse3, 1, "ssse3"},
                 {codec_path::avx2, 2, "avx2"},
                 {codec_path::neon, 3, "neon"},
                 {codec_path::avx512vbmi, 4, "avx512vbmi"},
                 {codec_path::wasm_simd128, 5, "wasm_simd128"}};
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<int>(c.path), c.number) << c.name;
        EXPECT_STREQ(vokpak::codec_path_name(c.path), c.name);
    }
}

TEST(CodecPaths, ListEveryPathOnceUnderItsOwnNameScalarLast) {
    const auto paths = vokpak::codec_paths();
    ASSERT_FALSE(paths.empty());
    std::set<int> numbers;
    std::set<std::string> names;
    for (const codec_path p : paths) {
        numbers.insert(static_cast<int>(p));
        const std::string name = vokpak::codec_path_name(p);
        EXPECT_TRUE(!name.empty() && name != "unknown") << static_cast<int>(p);
        names.insert(name);
    }
    EXPECT_EQ(numbers.size(), paths.size());
    EXPECT_EQ(names.size(), paths.size());
    EXPECT_EQ(paths.back(), codec_path::scalar);
    EXPECT_TRUE(vokpak::codec_path_supported(codec_path::scalar));
    EXPECT_STREQ(vokpak::codec_path_name(static_cast<codec_path>(-1)), "unknown");
    EXPECT_FALSE(vokpak::codec_path_supported(static_cast<codec_path>(-1)));
}

// What the dispatch promises: the path it chooses runs here, no path listed before it (a faster
// one) does, and the choice holds on every call.
TEST(CodecPaths, ActivePathIsTheFirstSupportedOne) {
    const codec_path active = vokpak::active_codec_path();
    EXPECT_TRUE(vokpak::codec_path_supported(active));
    const auto paths = vokpak::codec_paths();
    const auto at = std::find(paths.begin(), paths.end(), active);
    ASSERT_NE(at, paths.end());
    for (auto p = paths.begin(); p != at; ++p)
        EXPECT_FALSE(vokpak::codec_path_supported(*p)) << vokpak::codec_path_name(*p);
    EXPECT_EQ(vokpak::active_codec_path(), active);
}

// The x86 feature bits from what cpuid and xgetbv report: an instruction set counts only where
// the system saves the registers it uses.
TEST(CpuFeatures, X86InstructionSetsNeedTheirRegisterStateSaved) {
    namespace cpu = vokpak::detail::cpu;
    constexpr std::uint32_t ssse3 = 1u << 9, osxsave = 1u << 27;
    constexpr std::uint32_t avx2 = 1u << 5, avx512f = 1u << 16, avx512bw = 1u << 30;
    constexpr std::uint32_t avx512vbmi = 1u << 1;  // leaf 7 ECX
    constexpr std::uint32_t all_leaf7 = avx2 | avx512f | avx512bw;
    constexpr std::uint32_t every =
        cpu::ssse3 | cpu::avx2 | cpu::avx512f | cpu::avx512bw | cpu::avx512vbmi;
    struct {
        const char* what;
        vokpak::detail::x86_cpuid id;
        std::uint32_t expected;
    } cases[] = {
        {"everything, every state saved", {ssse3 | osxsave, all_leaf7, avx512vbmi, 0xE7}, every},
        {"nothing reported", {0, 0, 0, 0}, cpu::none},
        {"ssse3 alone", {ssse3, 0, 0, 0}, cpu::ssse3},
        {"AVX-512 state not saved",
         {ssse3 | osxsave, all_leaf7, avx512vbmi, 0x07},
         cpu::ssse3 | cpu::avx2},
        {"zmm16-31 not saved",
         {ssse3 | osxsave, all_leaf7, avx512vbmi, 0x67},
         cpu::ssse3 | cpu::avx2},
        {"AVX state not saved", {ssse3 | osxsave, all_leaf7, avx512vbmi, 0xE3}, cpu::ssse3},
        {"xgetbv not enabled", {ssse3, all_leaf7, avx512vbmi, 0xE7}, cpu::ssse3},
        {"AVX-512 F and BW without VBMI",
         {ssse3 | osxsave, all_leaf7, 0, 0xE7},
         cpu::ssse3 | cpu::avx2 | cpu::avx512f | cpu::avx512bw},
        {"VBMI alone", {osxsave, 0, avx512vbmi, 0xE7}, cpu::avx512vbmi},
    };
    for (const auto& c : cases) EXPECT_EQ(vokpak::detail::x86_features(c.id), c.expected) << c.what;
}

#if defined(__linux__) && defined(__x86_64__)
// What this processor and system offer, as Linux reports it in /proc/cpuinfo (which leaves out
// an instruction set whose registers the kernel does not save).
TEST(CpuFeatures, AgreeWithTheKernelsFlags) {
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    while (std::getline(info, line) && line.rfind("flags", 0) != 0) {
    }
    if (line.empty()) GTEST_SKIP() << "no flags line in /proc/cpuinfo";
    std::set<std::string> flags;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string w; words >> w;) flags.insert(w);

    namespace cpu = vokpak::detail::cpu;
    const std::uint32_t features = vokpak::detail::cpu_features();
    struct {
        const char* flag;
        std::uint32_t bit;
    } cases[] = {{"ssse3", cpu::ssse3},
                 {"avx2", cpu::avx2},
                 {"avx512f", cpu::avx512f},
                 {"avx512bw", cpu::avx512bw},
                 {"avx512vbmi", cpu::avx512vbmi}};
    for (const auto& c : cases)
        EXPECT_EQ((features & c.bit) != 0, flags.count(c.flag) == 1) << c.flag;
}
#endif

}  // namespace
