#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <thread>

#include "support.hpp"
#include "vokpak/vokpak.hpp"

namespace {

using test::bytes;
using test::kept_halves;
using vokpak::file_status;
using vokpak::unpack_file_to;

constexpr std::size_t chunk_blocks = vokpak::io_chunk_records;

class UnpackLength : public testing::TestWithParam<std::size_t> {};

// Any blocks come back as records that pack into the same blocks again and have nothing in the
// dropped halves; together that fixes every restored byte.
TEST_P(UnpackLength, RestoresRecordsThatPackBackIntoTheSameBlocks) {
    const std::size_t blocks = GetParam();
    test::scratch_dir dir;
    const bytes packed = test::random_bytes(blocks * 36, static_cast<std::uint32_t>(blocks) + 5);
    test::write_file(dir / "in.zvk", packed);

    test::recording_events events;
    const auto r = unpack_file_to(dir / "in.zvk", dir / "out.obj", &events);
    ASSERT_EQ(r.status, file_status::ok);
    EXPECT_EQ(r.bytes_read, packed.size());
    EXPECT_EQ(r.records, blocks);
    EXPECT_EQ(r.bytes_written, blocks * 48);
    const bytes restored = test::read_file(dir / "out.obj");
    ASSERT_EQ(restored.size(), blocks * 48);
    EXPECT_EQ(restored, kept_halves(restored));
    EXPECT_EQ(test::reference_pack(restored, dir), packed);
    EXPECT_GE(events.count("created"), 1);
    EXPECT_EQ(events.count("released"), 1);
    EXPECT_TRUE(events.well_ordered());
    EXPECT_EQ(test::read_file(dir / "in.zvk"), packed);
}

INSTANTIATE_TEST_SUITE_P(AroundChunkBoundaries, UnpackLength,
                         testing::Values(0, 1, 2, chunk_blocks - 1, chunk_blocks, chunk_blocks + 1,
                                         2 * chunk_blocks + 3),
                         test::count_name("Blocks"));

// The counting record 0x00..0x2F, packed by hand from the block layout.
TEST(Unpack, RestoresTheCountingRecord) {
    test::scratch_dir dir;
    test::write_file(dir / "in.zvk",
                     {0x00, 0x01, 0x81, 0x02, 0x01, 0xA1, 0x04, 0x01, 0xC1, 0x06, 0x01, 0xE1,
                      0x08, 0x02, 0x02, 0x0A, 0x02, 0x22, 0x0C, 0x02, 0x42, 0x0E, 0x02, 0x62,
                      0x10, 0x12, 0x82, 0x12, 0x12, 0xA2, 0x14, 0x12, 0xC2, 0x16, 0x12, 0xE2});
    ASSERT_EQ(unpack_file_to(dir / "in.zvk", dir / "out.obj").status, file_status::ok);
    bytes counting(48);
    for (std::size_t i = 0; i < 48; ++i) counting[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(test::read_file(dir / "out.obj"), kept_halves(counting));
}

class UnpackPartialBlock : public testing::TestWithParam<std::size_t> {};

// A file whose size is not a whole number of blocks is refused before anything is written,
// wherever the odd bytes fall.
TEST_P(UnpackPartialBlock, WritesNothing) {
    test::scratch_dir dir;
    test::write_file(dir / "in.zvk", test::random_bytes(GetParam(), 3));
    test::recording_events events;
    const auto r = unpack_file_to(dir / "in.zvk", dir / "out.obj", &events);
    EXPECT_EQ(r.status, file_status::partial_unit);
    EXPECT_TRUE(events.log.empty());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.zvk"});
    // The library's words are those of every unit; vokunpak says it in its own.
    const auto why = vokpak::describe_failure(r, "in.zvk", "out.obj");
    EXPECT_EQ(why.name, "in.zvk");
    EXPECT_EQ(why.reason, "ends inside a unit of 36 bytes");
}

#ifndef _WIN32  // no FIFOs
// A pipe's size is known only at its end; the blocks converted by then are thrown away.
TEST(Unpack, RefusesAPipeThatEndsInsideABlock) {
    test::scratch_dir dir;
    ASSERT_EQ(::mkfifo((dir / "in.zvk").c_str(), 0600), 0);
    std::thread writer(
        [&] { test::write_fifo(dir / "in.zvk", test::random_bytes(chunk_blocks * 36 + 37, 4)); });
    test::recording_events events;
    const auto r = unpack_file_to(dir / "in.zvk", dir / "out.obj", &events);
    writer.join();
    EXPECT_EQ(r.status, file_status::partial_unit);
    EXPECT_GE(events.count("created"), 1);
    EXPECT_EQ(events.count("released"), 1);
    EXPECT_TRUE(events.well_ordered());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.zvk"});
}
#endif

INSTANTIATE_TEST_SUITE_P(Sizes, UnpackPartialBlock,
                         testing::Values(1, 35, 37, 48, chunk_blocks * 36 + 1,
                                         chunk_blocks * 36 - 1),
                         test::count_name("Bytes"));

TEST(Unpack, NeverReplacesAnExistingOutput) {
    test::scratch_dir dir;
    test::write_file(dir / "in.zvk", test::random_bytes(72, 1));
    test::write_file(dir / "out.obj", {1, 2, 3});
    const auto r = unpack_file_to(dir / "in.zvk", dir / "out.obj");
    EXPECT_EQ(r.status, file_status::output_exists);
    EXPECT_EQ(test::read_file(dir / "out.obj"), (bytes{1, 2, 3}));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.zvk", "out.obj"}));
}

// An output that appears while the run writes (another program, a second run) is kept too.
TEST(Unpack, KeepsAnOutputThatAppearsDuringTheRun) {
    test::scratch_dir dir;
    test::write_file(dir / "in.zvk", test::random_bytes(72, 1));
    test::recording_events events;
    events.on_first_created = [&] { test::write_file(dir / "out.obj", {4, 5}); };
    const auto r = unpack_file_to(dir / "in.zvk", dir / "out.obj", &events);
    EXPECT_EQ(r.status, file_status::output_exists);
    EXPECT_EQ(test::read_file(dir / "out.obj"), (bytes{4, 5}));
    EXPECT_EQ(events.count("released"), 1);
    EXPECT_TRUE(events.well_ordered());
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.zvk", "out.obj"}));
}

}  // namespace
