#include "vokpak/block_codec.hpp"

#include <gtest/gtest.h>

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

std::vector<codec_path> supported_paths() {
    std::vector<codec_path> out;
    for (auto p : {codec_path::scalar, codec_path::ssse3, codec_path::avx2, codec_path::avx512})
        if (vokpak::codec_path_supported(p)) out.push_back(p);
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
        for (int j = 0; j < 12; ++j) expected.insert(expected.end(), c.group.begin(), c.group.end());
        EXPECT_EQ(pack(GetParam(), record), expected);
    }
}

// Every one of the 65,536 pair values at pair 1 and at pair 13 (where a pair straddles bytes),
// the rest of each record random, against the record code written bit by bit.
TEST_P(BlockCodec, EveryPairValueAtPairOneAndThirteenMatchesRecordCode) {
    for (int position : {0, 12}) {
        bytes input = test::random_bytes(65536 * 48, 7 + position);
        for (int v = 0; v < 65536; ++v) {
            input[48 * v + 2 * position] = static_cast<std::uint8_t>(v >> 8);
            input[48 * v + 2 * position + 1] = static_cast<std::uint8_t>(v);
        }
        ASSERT_EQ(pack(GetParam(), input), reference_blocks(input)) << "pair " << position + 1;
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
        bytes expected = input;
        for (std::size_t i = 1; i < expected.size(); i += 2) expected[i] &= 0xF0;
        EXPECT_EQ(restored, expected) << records << " records";
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, BlockCodec, testing::ValuesIn(supported_paths()),
                         [](const auto& info) { return vokpak::codec_path_name(info.param); });

TEST(BlockCodecSizes, PackedSizeCountsWholeRecordsOnly) {
    struct {
        std::uint64_t in, out;
    } cases[] = {{0, 0}, {47, 0}, {48, 36}, {95, 36}, {96, 72}, {4800, 3600},
                 {100000000, 74999988}, {1ull << 40, (1ull << 40) / 48 * 36}};
    for (const auto& c : cases) EXPECT_EQ(vokpak::packed_size(c.in), c.out) << c.in;
}

TEST(BlockCodecSizes, UnpackedSizeCountsWholeBlocksOnly) {
    struct {
        std::uint64_t in, out;
    } cases[] = {{0, 0}, {35, 0}, {36, 48}, {71, 48}, {72, 96}, {74999988, 99999984}};
    for (const auto& c : cases) EXPECT_EQ(vokpak::unpacked_size(c.in), c.out) << c.in;
}

TEST(BlockCodecSizes, ActivePathIsSupportedAndStable) {
    const codec_path p = vokpak::active_codec_path();
    EXPECT_TRUE(vokpak::codec_path_supported(p));
    EXPECT_EQ(vokpak::active_codec_path(), p);
    EXPECT_TRUE(vokpak::codec_path_supported(codec_path::scalar));
}

}  // namespace
