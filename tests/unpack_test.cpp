#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <thread>

#include "support.hpp"
#ifndef _WIN32
#include "standard_stream.hpp"
#endif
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

#ifndef _WIN32  // the tools' tests run the standard streams through pipes on every platform
using test::standard_stream_as;
using vokpak::file_endpoint;

// A regular file as standard input is read from where it stands, and its size from there on is
// what must be whole blocks.
TEST(UnpackStandardInput, ReadsARegularFileFromItsOffset) {
    const bytes blocks = test::random_bytes(3 * 36, 6);
    struct {
        std::size_t offset;
        file_status status;
    } cases[] = {{5, file_status::ok}, {4, file_status::partial_unit}};
    for (const auto& c : cases) {
        test::scratch_dir dir;
        bytes file = blocks;
        file.insert(file.begin(), 5, 0xAA);
        test::write_file(dir / "in.zvk", file);
        test::write_file(dir / "blocks.zvk", blocks);
        ASSERT_EQ(unpack_file_to(dir / "blocks.zvk", dir / "expected.obj").status, file_status::ok);
        vokpak::file_result r;
        {
            const standard_stream_as in(0, dir / "in.zvk", O_RDONLY, c.offset);
            r = unpack_file_to(file_endpoint::standard_stream(),
                               file_endpoint::file(dir / "out.obj"));
        }
        SCOPED_TRACE(c.offset);
        EXPECT_EQ(r.status, c.status);
        if (c.status == file_status::ok) {
            EXPECT_EQ(r.bytes_read, blocks.size());
            EXPECT_EQ(r.records, 3u);
            EXPECT_EQ(test::read_file(dir / "out.obj"), test::read_file(dir / "expected.obj"));
        } else {
            EXPECT_EQ(r.bytes_read, 0u);
            EXPECT_FALSE(test::fs::exists(dir / "out.obj"));
        }
    }
}

// Into standard output there is no temporary file: the records are written to it, and the
// counts say how many.
TEST(UnpackStandardOutput, WritesTheRecordsWithoutATemporaryFile) {
    test::scratch_dir dir;
    const bytes blocks = test::random_bytes(3 * 36, 7);
    test::write_file(dir / "in.zvk", blocks);
    ASSERT_EQ(unpack_file_to(dir / "in.zvk", dir / "expected.obj").status, file_status::ok);
    test::recording_events events;
    vokpak::file_result r;
    {
        const standard_stream_as out(1, dir / "out.obj", O_WRONLY | O_CREAT | O_TRUNC);
        r = unpack_file_to(file_endpoint::file(dir / "in.zvk"), file_endpoint::standard_stream(),
                           &events);
    }
    EXPECT_EQ(r.status, file_status::ok);
    EXPECT_EQ(r.records, 3u);
    EXPECT_EQ(r.bytes_written, 3u * 48);
    EXPECT_TRUE(events.log.empty());
    EXPECT_EQ(test::read_file(dir / "out.obj"), test::read_file(dir / "expected.obj"));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"expected.obj", "in.zvk", "out.obj"}));
}

// Standard output that is the input file is refused before anything is written; devices, the
// null device as both streams among them, are no file the input could be.
TEST(UnpackStandardOutput, RefusesTheInputFileItselfOnly) {
    test::scratch_dir dir;
    const bytes blocks = test::random_bytes(2 * 36, 8);
    test::write_file(dir / "in.zvk", blocks);
    vokpak::file_result same, null;
    {
        const standard_stream_as out(1, dir / "in.zvk", O_WRONLY | O_APPEND);
        same =
            unpack_file_to(file_endpoint::file(dir / "in.zvk"), file_endpoint::standard_stream());
    }
    {
        const standard_stream_as in(0, "/dev/null", O_RDONLY);
        const standard_stream_as out(1, "/dev/null", O_WRONLY);
        null = unpack_file_to(file_endpoint::standard_stream(), file_endpoint::standard_stream());
    }
    EXPECT_EQ(same.status, file_status::same_file);
    EXPECT_EQ(test::read_file(dir / "in.zvk"), blocks);
    EXPECT_EQ(null.status, file_status::ok);
    EXPECT_EQ(null.bytes_read, 0u);
}

// The packer takes the standard streams as well; bytes after the last record are read and
// counted, and not packed.
TEST(PackStandardStreams, PacksStandardInputIntoStandardOutput) {
    test::scratch_dir dir;
    const bytes records = test::random_bytes(2 * 48 + 4, 9);
    test::write_file(dir / "in.obj", records);
    vokpak::file_result r;
    {
        const standard_stream_as in(0, dir / "in.obj", O_RDONLY);
        const standard_stream_as out(1, dir / "out.zvk", O_WRONLY | O_CREAT | O_TRUNC);
        r = vokpak::pack_file_to(file_endpoint::standard_stream(),
                                 file_endpoint::standard_stream());
    }
    EXPECT_EQ(r.status, file_status::ok);
    EXPECT_EQ(r.bytes_read, records.size());
    EXPECT_EQ(r.records, 2u);
    EXPECT_EQ(test::read_file(dir / "out.zvk"), test::reference_pack(records, dir));
}
#endif

}  // namespace
