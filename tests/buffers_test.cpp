// Packing and restoring over spans: every whole unit, the counts of both sides, and the errors a
// caller sees instead of a write past the output.
#include "vokpak/buffers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support.hpp"
#include "vokpak/error.hpp"

namespace {

using test::bytes;

constexpr std::uint8_t sentinel = 0xA5;

// Input sizes around whole units, with bytes left over after the last one.
class SpanSizes : public testing::TestWithParam<std::size_t> {};

TEST_P(SpanSizes, PackTakesWholeRecordsAndWritesTheirBlocksOnly) {
    const std::size_t size = GetParam();
    const bytes input = test::random_bytes(size, static_cast<std::uint32_t>(size));
    test::scratch_dir dir;
    const std::size_t whole = size / 48 * 48;
    const bytes expected = test::reference_pack(bytes(input.begin(), input.begin() + whole), dir);
    // Room for more than is written: the bytes past the output stay as they were.
    bytes out(expected.size() + 40, sentinel);

    const vokpak::buffer_result r = vokpak::pack(input, out);
    EXPECT_FALSE(r.error) << r.error.message();
    EXPECT_EQ(r.bytes_read, whole);
    EXPECT_EQ(r.bytes_written, expected.size());
    EXPECT_EQ(bytes(out.begin(), out.begin() + expected.size()), expected);
    EXPECT_EQ(bytes(out.begin() + expected.size(), out.end()), bytes(40, sentinel));
}

TEST_P(SpanSizes, UnpackTakesWholeBlocksAndWritesTheirRecordsOnly) {
    const std::size_t size = GetParam();
    const bytes input = test::random_bytes(size, static_cast<std::uint32_t>(size) + 1);
    const std::size_t blocks = size / 36;
    // The records whose blocks these are: packing them back gives the blocks exactly.
    bytes out(blocks * 48 + 40, sentinel);

    const vokpak::buffer_result r = vokpak::unpack(input, out);
    EXPECT_FALSE(r.error) << r.error.message();
    EXPECT_EQ(r.bytes_read, blocks * 36);
    EXPECT_EQ(r.bytes_written, blocks * 48);
    EXPECT_EQ(bytes(out.begin() + blocks * 48, out.end()), bytes(40, sentinel));
    const bytes records(out.begin(), out.begin() + blocks * 48);
    EXPECT_EQ(records, test::kept_halves(records));
    test::scratch_dir dir;
    EXPECT_EQ(test::reference_pack(records, dir),
              bytes(input.begin(), input.begin() + blocks * 36));
}

INSTANTIATE_TEST_SUITE_P(Bytes, SpanSizes,
                         testing::Values(0, 1, 35, 36, 47, 48, 49, 95, 96, 97, 4800, 4805, 65536),
                         test::count_name("Bytes"));

// An output one byte short of what the whole units need, or none at all, is an error and gets
// nothing written.
TEST(Spans, OutputTooSmallIsAnErrorAndNothingIsWritten) {
    struct {
        const char* name;
        bool restore;
        std::size_t in, out;
    } cases[] = {{"pack one record into 35 bytes", false, 48, 35},
                 {"pack 100 records, one byte short", false, 4800, 3599},
                 {"pack a record into an empty span", false, 50, 0},
                 {"unpack one block into 47 bytes", true, 36, 47},
                 {"unpack 100 blocks, one byte short", true, 3600, 4799}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bytes input = test::random_bytes(c.in, 9);
        bytes out(c.out, sentinel);
        const vokpak::buffer_result r =
            c.restore ? vokpak::unpack(input, out) : vokpak::pack(input, out);
        EXPECT_EQ(r.error, vokpak::errc::output_too_small);
        EXPECT_EQ(r.bytes_read, 0u);
        EXPECT_EQ(r.bytes_written, 0u);
        EXPECT_EQ(out, bytes(c.out, sentinel));
    }
}

// Input and output in one buffer: overlapping parts are refused, parts side by side are not.
TEST(Spans, OverlappingInputAndOutputAreRefused) {
    struct {
        const char* name;
        bool restore;
        std::size_t in_at, in_size, out_at, out_size;
        bool refused;
    } cases[] = {{"pack in place", false, 0, 96, 0, 72, true},
                 {"pack into the input's tail", false, 0, 96, 60, 72, true},
                 {"pack just after the input", false, 0, 96, 96, 72, false},
                 {"pack over bytes after the last record", false, 0, 100, 98, 72, true},
                 {"pack just after them", false, 0, 100, 100, 72, false},
                 {"pack just before the input", false, 72, 96, 0, 72, false},
                 {"unpack in place", true, 0, 72, 0, 96, true},
                 {"unpack over the input from before it", true, 40, 72, 0, 96, true},
                 {"unpack just after the input", true, 0, 72, 72, 96, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes buffer = test::random_bytes(200, 4);
        const bytes before = buffer;
        const std::span<const std::uint8_t> in(buffer.data() + c.in_at, c.in_size);
        const std::span<std::uint8_t> out(buffer.data() + c.out_at, c.out_size);
        const vokpak::buffer_result r = c.restore ? vokpak::unpack(in, out) : vokpak::pack(in, out);
        if (c.refused) {
            EXPECT_EQ(r.error, std::errc::invalid_argument);
            EXPECT_EQ(r.bytes_written, 0u);
            EXPECT_EQ(buffer, before);
        } else {
            EXPECT_FALSE(r.error) << r.error.message();
            EXPECT_EQ(r.bytes_written, c.out_size);
        }
    }
}

}  // namespace
