// 12-bit samples over spans on every codec path: the blocks are those of the samples' byte pairs,
// restoring gives the samples back, a sample over 4095 is refused with its index and value and
// nothing written, and no path touches a byte outside its buffers.
#include "vokpak/samples.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "fenced_pages.hpp"
#include "support.hpp"
#include "vokpak/buffers.hpp"
#include "vokpak/error.hpp"

namespace {

using test::bytes;
using test::random_samples;
using vokpak::codec_path;
using samples = std::vector<std::uint16_t>;

// The byte pair of each sample, (s >> 4, (s & 15) << 4).
bytes byte_pairs(const samples& s) {
    bytes out;
    for (const std::uint16_t v : s) {
        out.push_back(static_cast<std::uint8_t>(v >> 4));
        out.push_back(static_cast<std::uint8_t>((v & 15) << 4));
    }
    return out;
}

// The blocks the scalar path of the byte codec gives for the byte pairs of the whole records.
bytes reference_blocks(const samples& s) {
    const bytes pairs = byte_pairs(s);
    bytes out(vokpak::packed_size(pairs.size()));
    vokpak::pack_records(codec_path::scalar, pairs.data(), pairs.size() / 48, out.data());
    return out;
}

bytes pack(codec_path path, const samples& s) {
    bytes out(vokpak::packed_samples_size(s.size()), 0xEE);
    const auto r = vokpak::pack_samples(path, s, out);
    EXPECT_FALSE(r.error) << r.error.message();
    EXPECT_EQ(r.samples, s.size() / 24 * 24);
    EXPECT_EQ(r.bytes, out.size());
    return out;
}

samples unpack(codec_path path, const bytes& blocks) {
    samples out(vokpak::unpacked_samples_count(blocks.size()), 0xEEEE);
    const auto r = vokpak::unpack_samples(path, blocks, out);
    EXPECT_FALSE(r.error) << r.error.message();
    EXPECT_EQ(r.samples, out.size());
    EXPECT_EQ(r.bytes, blocks.size() / 36 * 36);
    return out;
}

class Samples : public testing::TestWithParam<codec_path> {};

// Samples 0 to 11 and 12 to 23 meet in groups of three bytes: s_j << 12 | s_{j+12}, big-endian.
TEST_P(Samples, WorkedRecords) {
    struct {
        std::uint16_t first, second;  // samples 0 to 11, samples 12 to 23
        bytes group;
    } cases[] = {{0xABC, 0x123, {0xAB, 0xC1, 0x23}},
                 {0x000, 0x000, {0x00, 0x00, 0x00}},
                 {0xFFF, 0xFFF, {0xFF, 0xFF, 0xFF}},
                 {0xFFF, 0x000, {0xFF, 0xF0, 0x00}},
                 {0x001, 0x800, {0x00, 0x18, 0x00}}};
    for (const auto& c : cases) {
        samples record(12, c.first);
        record.resize(24, c.second);
        bytes expected;
        for (int j = 0; j < 12; ++j)
            expected.insert(expected.end(), c.group.begin(), c.group.end());
        EXPECT_EQ(pack(GetParam(), record), expected);
        EXPECT_EQ(unpack(GetParam(), expected), record);
    }
    // Sample k = k: group j is 00, j << 4, j + 12.
    samples counting(24);
    for (int k = 0; k < 24; ++k) counting[k] = static_cast<std::uint16_t>(k);
    const bytes expected = {0x00, 0x00, 0x0C, 0x00, 0x10, 0x0D, 0x00, 0x20, 0x0E, 0x00, 0x30, 0x0F,
                            0x00, 0x40, 0x10, 0x00, 0x50, 0x11, 0x00, 0x60, 0x12, 0x00, 0x70, 0x13,
                            0x00, 0x80, 0x14, 0x00, 0x90, 0x15, 0x00, 0xA0, 0x16, 0x00, 0xB0, 0x17};
    EXPECT_EQ(pack(GetParam(), counting), expected);
    EXPECT_EQ(unpack(GetParam(), expected), counting);
}

// Every sample value at every position of a record, and runs of every length around the
// kernels' strides: the blocks of the byte pairs, and the samples back.
TEST_P(Samples, BlocksAreThoseOfTheBytePairs) {
    samples every(4096 * 24);
    for (std::uint32_t v = 0; v < 4096; ++v)
        for (std::uint32_t k = 0; k < 24; ++k)
            every[24 * v + k] = static_cast<std::uint16_t>((v * (2 * k + 1) + k) & 0xFFF);
    EXPECT_EQ(pack(GetParam(), every), reference_blocks(every));
    EXPECT_EQ(unpack(GetParam(), reference_blocks(every)), every);
    for (std::size_t n = 0; n <= 24 * 70 + 23; n += 7) {
        const samples s = random_samples(n, static_cast<std::uint32_t>(n));
        const bytes blocks = pack(GetParam(), s);
        EXPECT_EQ(blocks, reference_blocks(s)) << n << " samples";
        EXPECT_EQ(unpack(GetParam(), blocks), samples(s.begin(), s.begin() + n / 24 * 24))
            << n << " samples";
    }
}

// Any bytes restore to the 12-bit word codes that vokpak::unpack's records hold.
TEST_P(Samples, AnyBlocksRestoreToTheRecordsWordCodes) {
    const bytes blocks = test::random_bytes(300 * 36 + 20, 9);
    bytes records(vokpak::unpacked_size(blocks.size()));
    ASSERT_FALSE(vokpak::unpack(blocks, records).error);
    samples expected;
    for (std::size_t i = 0; i < records.size(); i += 2)
        expected.push_back(static_cast<std::uint16_t>(records[i] << 4 | records[i + 1] >> 4));
    EXPECT_EQ(unpack(GetParam(), blocks), expected);
}

// A sample over 4095 anywhere in the whole records: refused with the first one's index and
// value, the output left as it was.
TEST_P(Samples, SampleOverRangeIsRefusedWritingNothing) {
    struct {
        std::size_t index;
        std::uint16_t value;
    } cases[] = {
        {0, 4096},           {23, 0xFFFF},         {24 * 5 + 7, 0x1000}, {24 * 40 + 17, 0x8000},
        {24 * 70 - 1, 4096}, {24 * 3 + 12, 0xF000}};
    for (const auto& c : cases) {
        samples s = random_samples(24 * 70 + 5, 5);
        s[c.index] = c.value;
        // A later sample over 4095 too, where there is room for one: the first is named.
        if (c.index + 30 < 24 * 70) s[c.index + 30] = 0x3000;
        bytes out(vokpak::packed_samples_size(s.size()), 0xEE);
        const auto r = vokpak::pack_samples(GetParam(), s, out);
        EXPECT_EQ(r.error, vokpak::errc::sample_out_of_range) << c.index;
        EXPECT_EQ(r.bad_index, c.index);
        EXPECT_EQ(r.bad_value, c.value);
        EXPECT_EQ(r.samples, 0u);
        EXPECT_EQ(r.bytes, 0u);
        EXPECT_EQ(out, bytes(out.size(), 0xEE)) << c.index;
    }
}

// Samples after the last whole record are not packed, so neither are they checked.
TEST_P(Samples, SamplesAfterTheLastRecordAreLeftAlone) {
    samples s = random_samples(24 * 3 + 10, 6);
    s[24 * 3 + 4] = 0xFFFF;
    bytes out(vokpak::packed_samples_size(s.size()) + 8, 0xEE);
    const auto r = vokpak::pack_samples(GetParam(), s, out);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.samples, 24u * 3);
    EXPECT_EQ(bytes(out.begin(), out.begin() + 108),
              reference_blocks(samples(s.begin(), s.begin() + 72)));
    EXPECT_EQ(bytes(out.begin() + 108, out.end()), bytes(8, 0xEE));
}

// Runs of 0 to 9 records against either end of a fenced page, at every alignment of a sample
// modulo 32 bytes: no path touches a byte outside its input or output.
TEST_P(Samples, StaysInsideBuffersOfAnyLengthAndAlignment) {
    test::fenced_pages in_pages, out_pages;
    for (std::size_t records = 0; records <= 9; ++records) {
        for (std::size_t offset = 0; offset < 32; offset += 2) {
            for (bool at_end : {false, true}) {
                SCOPED_TRACE(testing::Message() << records << " records, offset " << offset
                                                << (at_end ? " from the end" : " from the start"));
                const samples s = random_samples(records * 24, static_cast<std::uint32_t>(records));
                const bytes blocks = reference_blocks(s);
                auto* in =
                    reinterpret_cast<std::uint16_t*>(in_pages.place(s.size() * 2, offset, at_end));
                std::uint8_t* out = out_pages.place(blocks.size(), (offset * 7) % 32, at_end);
                std::copy(s.begin(), s.end(), in);
                EXPECT_FALSE(
                    vokpak::pack_samples(GetParam(), {in, s.size()}, {out, blocks.size()}).error);
                EXPECT_EQ(bytes(out, out + blocks.size()), blocks);
                EXPECT_TRUE(out_pages.untouched_around(out, blocks.size()));

                std::uint8_t* packed = in_pages.place(blocks.size(), offset, at_end);
                std::copy(blocks.begin(), blocks.end(), packed);
                auto* restored = reinterpret_cast<std::uint16_t*>(
                    out_pages.place(s.size() * 2, (offset * 7) % 32, at_end));
                EXPECT_FALSE(vokpak::unpack_samples(GetParam(), {packed, blocks.size()},
                                                    {restored, s.size()})
                                 .error);
                EXPECT_TRUE(std::equal(s.begin(), s.end(), restored));
                EXPECT_TRUE(out_pages.untouched_around(reinterpret_cast<std::uint8_t*>(restored),
                                                       s.size() * 2));
            }
        }
    }
}

// A run long enough for a path's loop for runs far past the caches (over 16 MiB of samples),
// into buffers on a cache line, one block past a whole pair: the bytes and samples of short runs.
TEST_P(Samples, LongRunsGiveTheBytesAndSamplesOfShortOnes) {
    constexpr std::size_t blocks = 360001, count = blocks * 24;
    // Bytes on a cache line, inside a vector 63 bytes longer (std::aligned_alloc is not in every
    // C library the tests run on, Windows' among them).
    auto aligned = [](std::vector<std::uint8_t>& store, std::size_t bytes) {
        store.resize(bytes + 63);
        void* at = store.data();
        std::size_t room = store.size();
        return static_cast<std::uint8_t*>(std::align(64, bytes, at, room));
    };
    const samples s = random_samples(count, 11);
    std::vector<std::uint8_t> packed_store, restored_store;
    std::uint8_t* const packed = aligned(packed_store, blocks * 36);
    std::uint8_t* const restored = aligned(restored_store, count * 2);
    ASSERT_TRUE(packed && restored);
    const std::span<std::uint8_t> out(packed, blocks * 36);
    ASSERT_FALSE(vokpak::pack_samples(GetParam(), s, out).error);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), pack(codec_path::scalar, s).begin()));
    const std::span<std::uint16_t> back(reinterpret_cast<std::uint16_t*>(restored), count);
    ASSERT_FALSE(vokpak::unpack_samples(GetParam(), out, back).error);
    EXPECT_TRUE(std::equal(back.begin(), back.end(), s.begin()));
}

INSTANTIATE_TEST_SUITE_P(Paths, Samples, testing::ValuesIn(test::supported_codec_paths()),
                         [](const auto& info) { return vokpak::codec_path_name(info.param); });

TEST(SampleSpans, OutputTooSmallAndOverlapAreRefusedWritingNothing) {
    const samples s = random_samples(48, 1);
    bytes small(71, 0xEE);
    EXPECT_EQ(vokpak::pack_samples(s, small).error, vokpak::errc::output_too_small);
    EXPECT_EQ(small, bytes(71, 0xEE));
    const bytes blocks(72, 0x5A);
    samples few(47, 0xEEEE);
    EXPECT_EQ(vokpak::unpack_samples(blocks, few).error, vokpak::errc::output_too_small);
    EXPECT_EQ(few, samples(47, 0xEEEE));

    // One buffer: samples in it packed over their own bytes, and restored over the blocks.
    samples buffer = random_samples(96, 2);
    const samples before = buffer;
    const std::span<std::uint8_t> whole(reinterpret_cast<std::uint8_t*>(buffer.data()), 192);
    EXPECT_EQ(
        vokpak::pack_samples(std::span<const std::uint16_t>(buffer).first(48), whole.subspan(90))
            .error,
        std::errc::invalid_argument);
    EXPECT_EQ(vokpak::unpack_samples(whole.first(72), std::span(buffer).subspan(30, 48)).error,
              std::errc::invalid_argument);
    EXPECT_EQ(buffer, before);
    // Side by side is no overlap.
    EXPECT_FALSE(vokpak::pack_samples(std::span<const std::uint16_t>(buffer).first(48),
                                      whole.subspan(96, 72))
                     .error);
}

}  // namespace
