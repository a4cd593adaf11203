/*
 * Checks the bit writer and the bit reader through real files in scratch directories. For plain
 * sequences of calls, a table row holds the operations and what must come out, and one
 * parameterised test replays each row against a fresh stream. Opening, closing, rewinding and
 * failed streams have tests of their own, since they need several files or calls in a set order.
 * Written bytes are compared after the stream is closed, destroyed or moved to another file,
 * because up to 7 bits may still be pending before that. The bit test and the mask tables are
 * checked last, without files.
 */
#include "vokpak/bitstream.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "support.hpp"

namespace {

using test::bytes;
using test::PrintTo;
using vokpak::ibstream;
using vokpak::obstream;

// One step of a write sequence. The value is unsigned so that rows can give full 32-bit patterns
// such as 0x80000001; the test casts it to the signed type that write() is given.
struct write_op {
    int count;  // -1 stands for flush()
    std::uint32_t value;
};

struct write_case {
    const char* name;
    std::vector<write_op> ops;
    bytes expected;  // the file after destruction
};

class ObstreamWrite : public testing::TestWithParam<write_case> {};

TEST_P(ObstreamWrite, FileHoldsBitsMostSignificantFirst) {
    test::scratch_dir dir;
    const auto& c = GetParam();
    {
        // The inner scope destroys the stream before the file is read. Rows such as ThreeBits end
        // without a flush, so their last partial byte gets to the file through the destructor,
        // filled up with 0 bits: 101 becomes 0xA0.
        obstream out(dir / "f");
        for (const auto& op : c.ops) {
            if (op.count == -1) {
                out.flush();
            } else {
                out.write(op.count, static_cast<std::int32_t>(op.value));
            }
        }
    }
    EXPECT_EQ(test::read_file(dir / "f"), c.expected);
}

// Makes n single-bit writes, with a 1 at indexes 0, 3, 6 and so on, the same bits that
// pattern_288() sets directly in bytes.
std::vector<write_op> ones_and_zeros(int n) {
    std::vector<write_op> ops;
    for (int i = 0; i < n; ++i) ops.push_back({1, static_cast<std::uint32_t>(i % 3 == 0)});
    return ops;
}

// 288 bits are 36 bytes. Bits 0, 3 and 6 give 0x92, and the bytes then repeat as 0x92, 0x49, 0x24.
bytes pattern_288() {  // bits 1 at every third position, starting with the first
    bytes out(36, 0);
    for (int i = 0; i < 288; i += 3) out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    return out;
}

// ThreeThenSix joins 101 and 110011 into 10111001 1, hence 0xB9 and 0x80; HigherBitsIgnored has
// the same low bits and must give the same bytes. ThirtyTwoAfterPending makes 35 bits, more than a
// 32-bit word holds: its final 1 is the third bit of the fifth byte, 0x20. A flush fills up the
// byte it ends, so the next write starts a new one, and a second flush in a row adds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObstreamWrite,
    testing::Values(
        write_case{"ThreeBits", {{1, 1}, {1, 0}, {1, 1}}, {0xA0}},
        write_case{"ThreeThenSix", {{3, 5}, {6, 51}}, {0xB9, 0x80}},
        write_case{"HigherBitsIgnored", {{3, 0xFFFFFFFDu}, {6, 0xFFFFFFF3u}}, {0xB9, 0x80}},
        write_case{"WholeBlockOfSingleBits", ones_and_zeros(288), pattern_288()},
        write_case{"FlushWithNothingPending", {{-1, 0}}, {}},
        write_case{"TwoFlushesOneByte", {{2, 3}, {-1, 0}, {-1, 0}}, {0xC0}},
        write_case{"FlushEndsByteEarly", {{1, 1}, {-1, 0}, {1, 1}}, {0x80, 0x80}},
        write_case{"ZeroBitsChangeNothing", {{0, 0x7FFFFFFF}, {3, 5}, {0, 0xFFFFFFFFu}}, {0xA0}},
        write_case{
            "ThirtyTwoAfterPending", {{3, 5}, {32, 0x80000001u}}, {0xB0, 0x00, 0x00, 0x00, 0x20}},
        write_case{"ThirtyTwoAligned", {{32, 0x01020304u}}, {1, 2, 3, 4}},
        write_case{"ExactByteGoesOutAtOnce", {{4, 0xA}, {4, 0x5}, {-1, 0}}, {0xA5}}),
    [](const auto& info) { return info.param.name; });

TEST(Obstream, ByteReachesFileStreamWhenItsEighthBitArrives) {
    test::scratch_dir dir;
    obstream out(dir / "f");
    out.write(7, 0x7F);
    EXPECT_EQ(out.bits_pending(), 7);
    out.write(1, 1);
    EXPECT_EQ(out.bits_pending(), 0);
}

// Permission bits and the umask are POSIX's; a WebAssembly program under Node sets a umask of
// its own runtime, which never reaches the files Node creates for it.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
TEST(Obstream, NewFileGetsGroupWritableModeLessUmask) {
    test::scratch_dir dir;
    // The umask belongs to the whole process, so it is put back before the assertions, which could
    // leave the test early. Mode 0666 less 0002 is the 0664 expected.
    const mode_t old = ::umask(0002);
    { obstream out(dir / "f"); }
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
}
#endif

TEST(Obstream, OpenFlushesOldFileAndTruncatesNewOne) {
    test::scratch_dir dir;
    test::write_file(dir / "b", {1, 2, 3});
    obstream out(dir / "a");
    out.write(3, 5);
    // The three pending bits must go to the old file as 0xA0 and not run on into the new one,
    // whose three old bytes give way to the single 0x42.
    EXPECT_TRUE(out.open(dir / "b"));
    out.write(8, 0x42);
    out.close();
    EXPECT_EQ(test::read_file(dir / "a"), bytes{0xA0});
    EXPECT_EQ(test::read_file(dir / "b"), bytes{0x42});
}

TEST(Obstream, EmptyOrFailedStreamLosesWritesWithoutHarm) {
    test::scratch_dir dir;
    obstream empty;
    empty.write(8, 0xFF);
    empty.flush();
    empty.close();
    EXPECT_FALSE(empty.good());

    obstream failed(dir / "missing-dir/f");
    EXPECT_FALSE(failed.good());
    failed.write(16, 0xFFFF);
    failed.write(3, 1);
    // A failed open reports false and must not create the missing directory.
    EXPECT_FALSE(empty.open(dir / "missing-dir/g"));
    EXPECT_FALSE(test::fs::exists(dir / "missing-dir"));
}

TEST(Obstream, WritesAfterCloseAreLost) {
    test::scratch_dir dir;
    obstream out(dir / "f");
    out.write(8, 0x11);
    // These two bits are still pending at close(), which writes them out as 0xC0; the 0x22 after
    // it must not appear.
    out.write(2, 3);
    out.close();
    out.write(8, 0x22);
    EXPECT_EQ(test::read_file(dir / "f"), (bytes{0x11, 0xC0}));
}

// The expected value counts for failed reads too, as read() sets it in either case.
struct read_op {
    int count;
    bool ok;
    std::int32_t value;
};

struct read_case {
    const char* name;
    bytes file;
    std::vector<read_op> ops;
};

class IbstreamRead : public testing::TestWithParam<read_case> {};

TEST_P(IbstreamRead, DeliversBitsAndEndOfFileValues) {
    test::scratch_dir dir;
    const auto& c = GetParam();
    test::write_file(dir / "f", c.file);
    ibstream in(dir / "f");
    for (std::size_t i = 0; i < c.ops.size(); ++i) {
        // A start value that no row expects, so a read that leaves its argument alone is noticed.
        std::int32_t value = -12345;
        EXPECT_EQ(in.read(c.ops[i].count, value), c.ops[i].ok) << "read " << i;
        EXPECT_EQ(value, c.ops[i].value) << "read " << i;
    }
}

// A read that runs out of input fails, yet delivers the bits it got, moved up as if 0 bits
// followed. In PartialByteThenEnd, 0xAB is 101 01011: the first read takes 5, the second finds
// 01011, which is 11, three bits short, and gives 11 * 8 = 88. Those bits are then used up, so the
// next read gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, IbstreamRead,
    testing::Values(
        read_case{"BytesThenEnd",
                  {0x00, 0x7F, 0xFF, 0x80},
                  {{8, true, 0},
                   {8, true, 127},
                   {8, true, 255},
                   {8, true, 128},
                   {8, false, 0},
                   {8, false, 0}}},
        read_case{"ThreeThenFive", {0xB5, 0x01}, {{3, true, 5}, {5, true, 21}, {8, true, 1}}},
        read_case{"TwelveThenFourWithoutFetch",
                  {0xAB, 0xCD},
                  {{12, true, 0xABC}, {4, true, 13}, {1, false, 0}}},
        read_case{"TwelveShort", {0xAB}, {{12, false, 0xAB0}, {0, true, 0}, {4, false, 0}}},
        read_case{"PartialByteThenEnd", {0xAB}, {{3, true, 5}, {8, false, 88}, {1, false, 0}}},
        read_case{"ThirtyTwoBits", {1, 2, 3, 4}, {{32, true, 0x01020304}}},
        read_case{"ThirtyTwoBitsTopSet",
                  {0xFF, 0, 0, 1},
                  {{32, true, static_cast<std::int32_t>(0xFF000001u)}}},
        read_case{"ZeroBitsFetchNothing",
                  {0x80},
                  {{0, true, 0}, {1, true, 1}, {0, true, 0}, {7, true, 0}, {0, true, 0}}},
        read_case{"EmptyFile", {}, {{0, true, 0}, {1, false, 0}, {8, false, 0}}}),
    [](const auto& info) { return info.param.name; });

TEST(Ibstream, RewindAfterEndDeliversFirstByteAgain) {
    test::scratch_dir dir;
    test::write_file(dir / "f", {0x5A, 0xC3});
    ibstream in(dir / "f");
    std::int32_t v = 0;
    ASSERT_TRUE(in.read(12, v));
    EXPECT_FALSE(in.read(8, v));
    // Rewinding has to undo the end-of-file state as well as the position, or the next read would
    // fail again.
    in.rewind();
    EXPECT_TRUE(in.read(8, v));
    EXPECT_EQ(v, 0x5A);
}

TEST(Ibstream, ResetDropsBufferedBits) {
    test::scratch_dir dir;
    test::write_file(dir / "f", {0xF0, 0x3C});
    ibstream in(dir / "f");
    std::int32_t v = 0;
    ASSERT_TRUE(in.read(2, v));
    // Reset drops the six bits left of 0xF0 but does not move the file back, so reading goes on at
    // the second byte. Had the bits stayed, the result would be 0xC0.
    in.reset();
    EXPECT_TRUE(in.read(8, v));
    EXPECT_EQ(v, 0x3C);
}

TEST(Ibstream, CloseKeepsBufferedBitsOnly) {
    test::scratch_dir dir;
    test::write_file(dir / "f", {0xA5, 0xFF});
    ibstream in(dir / "f");
    std::int32_t v = 0;
    ASSERT_TRUE(in.read(4, v));
    in.close();
    // The low half of 0xA5 was fetched before the close and is still delivered; 0xFF was not, so
    // the next read finds nothing.
    EXPECT_TRUE(in.read(4, v));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(in.read(1, v));
    EXPECT_EQ(v, 0);
    in.rewind();  // a closed file cannot seek: the stream is failed from here on
    EXPECT_FALSE(in.read(8, v));
}

TEST(Ibstream, OpenReplacesFileAndResets) {
    test::scratch_dir dir;
    test::write_file(dir / "a", {0xFF});
    test::write_file(dir / "b", {0x12});
    ibstream in(dir / "a");
    std::int32_t v = 0;
    ASSERT_TRUE(in.read(3, v));
    // Five 1 bits of the first file are still buffered here; if they survived the open, the read
    // would give 0xF8 instead of 0x12.
    EXPECT_TRUE(in.open(dir / "b"));
    EXPECT_TRUE(in.read(8, v));
    EXPECT_EQ(v, 0x12);
    EXPECT_FALSE(in.open(dir / "missing"));
    EXPECT_FALSE(test::fs::exists(dir / "missing"));
}

TEST(Ibstream, EmptyOrFailedStreamReadsFalseWithZero) {
    test::scratch_dir dir;
    ibstream empty;
    ibstream failed(dir / "missing");
    std::int32_t v = 7;
    EXPECT_FALSE(empty.read(8, v));
    EXPECT_EQ(v, 0);
    EXPECT_FALSE(empty.read(0, v));  // no file stream at all: even 0 bits fail
    // Set again so that the 0 below must come from the failed stream's read.
    v = 7;
    EXPECT_FALSE(failed.read(8, v));
    EXPECT_EQ(v, 0);
    // Unlike the empty stream, one whose open failed still grants a read of 0 bits.
    EXPECT_TRUE(failed.read(0, v));
    EXPECT_FALSE(test::fs::exists(dir / "missing"));
}

TEST(Ibstream, IsPolymorphic) {
    EXPECT_TRUE(std::has_virtual_destructor_v<ibstream>);
    // Without a virtual destructor, a class derived from obstream must not be deleted through an
    // obstream pointer.
    EXPECT_FALSE(std::has_virtual_destructor_v<obstream>);
}

// Positions count from 1 at the lowest bit, and the bit keeps its weight: 10 is binary 1010, so
// position 4 gives 8, not 1. Position 0 names no bit and gives 0 even for -1.
TEST(Testbit, KeepsTheBitInPlace) {
    struct {
        std::int32_t value, position, expected;
    } cases[] = {{10, 2, 2},
                 {10, 1, 0},
                 {10, 4, 8},
                 {-1, 0, 0},
                 {0x7FFFFFFF, 0, 0},
                 {-1, 22, 1 << 21},
                 {0x200000, 22, 0x200000}};
    for (const auto& c : cases)
        EXPECT_EQ(vokpak::testbit(c.value, c.position), c.expected) << c.value << "," << c.position;
}

// Entry n of low_mask has its n low bits set, up to all 32, a case that a plain 32-bit shift by n
// could not produce. Entry n of bit_value is the weight of position n as testbit counts it, with 0
// at position 0.
TEST(Tables, MasksAndBitValues) {
    EXPECT_EQ(vokpak::low_mask[0], 0u);
    EXPECT_EQ(vokpak::low_mask[8], 255u);
    EXPECT_EQ(vokpak::low_mask[31], 0x7FFFFFFFu);
    EXPECT_EQ(vokpak::low_mask[32], 0xFFFFFFFFu);
    EXPECT_EQ(vokpak::bit_value[0], 0u);
    EXPECT_EQ(vokpak::bit_value[1], 1u);
    EXPECT_EQ(vokpak::bit_value[8], 128u);
    EXPECT_EQ(vokpak::bit_value[22], 1u << 21);
}

}  // namespace
