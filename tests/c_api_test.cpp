// The C interface, included here as C++ as a C++ program would: buffers, files, the reason
// texts, and streams, with every refusal a status and nothing written.
#include "vokpak/vokpak.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/utf8_cut.hpp"
#include "support.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/buffers.hpp"

namespace {

using test::bytes;

// Output buffers are filled with this value before a call, so a byte the call should have left
// alone shows up as soon as it differs.
constexpr std::uint8_t sentinel = 0xA5;

// Fetches the text the library gives for a result and checks the returned length against it. The
// call returns the length of the whole text even when it has to cut it, so the check would also
// fail if 256 bytes were too few.
std::string reason(const vokpak_file_result& r) {
    char text[256];
    const std::size_t n = vokpak_failure_reason(&r, text, sizeof text);
    EXPECT_EQ(n, std::string(text).size());
    return text;
}

TEST(CInterface, VersionCodecPathAndSizes) {
    EXPECT_STREQ(vokpak_version(), VOKPAK_PROJECT_VERSION);
    EXPECT_STREQ(vokpak_codec_path(), vokpak::codec_path_name(vokpak::active_codec_path()));
    // Both sizes divide before they multiply, so bytes that make no whole unit count for nothing:
    // 95 / 48 is 1 record, hence 36 bytes, and 71 / 36 is 1 block, hence 48.
    EXPECT_EQ(vokpak_packed_size(0), 0u);
    EXPECT_EQ(vokpak_packed_size(95), 36u);
    // An input of 2^40 bytes gives a result above 32 bits, so arithmetic done in a narrower type
    // would fail here.
    EXPECT_EQ(vokpak_packed_size(1ull << 40), (1ull << 40) / 48 * 36);
    EXPECT_EQ(vokpak_unpacked_size(71), 48u);
    EXPECT_EQ(vokpak_unpacked_size(3600), 4800u);
}

TEST(CInterface, PackAndUnpackBuffers) {
    // Ten whole records and 7 bytes over. Packing takes the records and drops the rest without an
    // error, so 360 bytes are expected.
    const bytes records = test::random_bytes(10 * 48 + 7, 11);
    test::scratch_dir dir;
    const bytes blocks = test::reference_pack(records, dir);
    // One byte more than the blocks need, there to catch a write past the reported size.
    bytes out(blocks.size() + 1, sentinel);
    // A value no call here should report, so a call that left *out_size alone would be noticed.
    std::size_t out_size = 1234;
    ASSERT_EQ(vokpak_pack(records.data(), records.size(), out.data(), out.size(), &out_size),
              VOKPAK_OK);
    EXPECT_EQ(out_size, blocks.size());
    EXPECT_EQ(bytes(out.begin(), out.end() - 1), blocks);
    EXPECT_EQ(out.back(), sentinel);

    bytes restored(10 * 48, sentinel);
    ASSERT_EQ(
        vokpak_unpack(blocks.data(), blocks.size(), restored.data(), restored.size(), &out_size),
        VOKPAK_OK);
    EXPECT_EQ(out_size, restored.size());
    // Packing keeps 12 of every 16 bits: the even byte whole and the high half of the odd byte.
    // The pair 0xAB 0xCD therefore comes back as 0xAB 0xC0, and a plain comparison with the
    // records would fail.
    for (std::size_t i = 0; i < restored.size(); ++i)
        ASSERT_EQ(restored[i], i % 2 ? records[i] & 0xF0 : records[i]) << "byte " << i;

    // Nothing at all is a valid input, even without buffers.
    EXPECT_EQ(vokpak_pack(nullptr, 0, nullptr, 0, &out_size), VOKPAK_OK);
    EXPECT_EQ(out_size, 0u);
}

// Every refusal of the buffer calls: its status, *out_size, and an output left as it was.
TEST(CInterface, BufferCallsRefuseWhatTheyCannotDo) {
    bytes in = test::random_bytes(200, 12);
    bytes out(200, sentinel);
    struct {
        const char* name;
        bool restore;
        // Raw pointers into in and out, so neither vector may be resized while the table is in
        // use. Two cases point the input into out on purpose, to make it overlap the output.
        const void* in;
        std::size_t in_size;
        void* out;
        std::size_t capacity;
        vokpak_status status;
        // What *out_size must hold after the refusal: the size needed when only room is lacking
        // (96 bytes are 2 records, so 72), and 0 for the other refusals. A null output with
        // capacity 0 counts as too little room, while a null output with a capacity above 0 is an
        // invalid argument. Unpacking 73 bytes is refused for the one byte after two blocks,
        // although packing accepts leftover bytes.
        std::size_t out_size;
    } cases[] = {
        {"pack into too little", false, in.data(), 96, out.data(), 71,
         VOKPAK_ERROR_OUTPUT_TOO_SMALL, 72},
        {"pack into nothing", false, in.data(), 48, nullptr, 0, VOKPAK_ERROR_OUTPUT_TOO_SMALL, 36},
        {"unpack into too little", true, in.data(), 72, out.data(), 95,
         VOKPAK_ERROR_OUTPUT_TOO_SMALL, 96},
        {"unpack of a partial block", true, in.data(), 73, out.data(), 200,
         VOKPAK_ERROR_PARTIAL_UNIT, 0},
        {"pack from a null input", false, nullptr, 48, out.data(), 200,
         VOKPAK_ERROR_INVALID_ARGUMENT, 0},
        {"unpack into a null output", true, in.data(), 36, nullptr, 48,
         VOKPAK_ERROR_INVALID_ARGUMENT, 0},
        {"pack in place", false, out.data(), 96, out.data(), 200, VOKPAK_ERROR_INVALID_ARGUMENT, 0},
        {"unpack over its input", true, out.data() + 20, 72, out.data(), 200,
         VOKPAK_ERROR_INVALID_ARGUMENT, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case because all of them share out. If one case did write, the next
        // would still be judged against the bytes it started with.
        const bytes before = out;
        std::size_t out_size = 999;
        const vokpak_status s = c.restore
                                    ? vokpak_unpack(c.in, c.in_size, c.out, c.capacity, &out_size)
                                    : vokpak_pack(c.in, c.in_size, c.out, c.capacity, &out_size);
        EXPECT_EQ(s, c.status) << vokpak_status_text(s);
        EXPECT_EQ(out_size, c.out_size);
        EXPECT_EQ(out, before);
    }
    // The sizes fit exactly in both calls, which leaves the null out_size as the only ground for
    // refusal.
    EXPECT_EQ(vokpak_pack(in.data(), 48, out.data(), 36, nullptr), VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vokpak_unpack(in.data(), 36, out.data(), 48, nullptr), VOKPAK_ERROR_INVALID_ARGUMENT);
}

// What is refused as the input sharing bytes with the output: only the bytes a call writes
// count, not the rest of out's capacity, which may hold the input; one byte of the input under
// them is refused. Each call with its input at the start of that rest, and one byte before it.
TEST(CInterface, OnlyTheBytesToBeWrittenMayNotHoldTheInput) {
    // Four records and 5 bytes over, 197 bytes in all. Placed at 144 they end at 341, inside the
    // buffer of 400.
    const bytes records = test::random_bytes(4 * 48 + 5, 14);
    test::scratch_dir dir;
    const bytes blocks = test::reference_pack(records, dir);  // 144 bytes
    // The output takes bytes 0 to 143. An input at 144 only touches it and must be accepted, while
    // an input at 143 shares one byte with it and must be refused. The capacity passed is the
    // whole buffer, so a check against capacity instead of the bytes to be written would wrongly
    // refuse the first.
    for (const bool stream : {false, true})
        for (const std::size_t in_at : {blocks.size(), blocks.size() - 1}) {
            SCOPED_TRACE(std::string(stream ? "stream update" : "vokpak_pack") + ", input at " +
                         std::to_string(in_at));
            bytes buffer(400, sentinel);
            std::copy(records.begin(), records.end(), buffer.begin() + in_at);
            const bytes before = buffer;
            // Created in every round, even when vokpak_pack is the call under test, so that the
            // finish and free below need no branch. In those rounds it is never fed.
            vokpak_stream* s = nullptr;
            ASSERT_EQ(vokpak_packer_create(&s), VOKPAK_OK);
            std::size_t out_size = 999;
            const vokpak_status status =
                stream ? vokpak_stream_update(s, buffer.data() + in_at, records.size(),
                                              buffer.data(), buffer.size(), &out_size)
                       : vokpak_pack(buffer.data() + in_at, records.size(), buffer.data(),
                                     buffer.size(), &out_size);
            if (in_at == blocks.size()) {
                EXPECT_EQ(status, VOKPAK_OK);
                EXPECT_EQ(out_size, blocks.size());
                EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + 144), blocks);
                // Everything after the output is unchanged, the input included.
                EXPECT_TRUE(std::equal(buffer.begin() + 144, buffer.end(), before.begin() + 144));
            } else {
                EXPECT_EQ(status, VOKPAK_ERROR_INVALID_ARGUMENT);
                EXPECT_EQ(buffer, before);
                // Finish reports how many bytes the stream still holds, so 0 shows that the
                // refused update kept none of its input.
                std::size_t held = 99;
                ASSERT_EQ(vokpak_stream_finish(s, &held), VOKPAK_OK);
                EXPECT_EQ(held, 0u);  // nothing taken
            }
            vokpak_stream_free(s);
        }
}

TEST(CInterface, PackAndUnpackFiles) {
    test::scratch_dir dir;
    const bytes records = test::random_bytes(100 * 48 + 5, 13);
    test::write_file(dir / "in.obj", records);
    vokpak_file_result r{};
    ASSERT_EQ(vokpak_pack_file((dir / "in.obj").c_str(), (dir / "in.zvk").c_str(), &r), VOKPAK_OK);
    EXPECT_EQ(r.status, VOKPAK_OK);
    EXPECT_EQ(r.system_error, 0);
    // The file call counts every byte it read, with the 5 that make no record: 4805, not 4800. The
    // records and the bytes written cover whole records only.
    EXPECT_EQ(r.bytes_read, records.size());
    EXPECT_EQ(r.records, 100u);
    EXPECT_EQ(r.bytes_written, 3600u);
    EXPECT_EQ(test::read_file(dir / "in.zvk"),
              test::reference_pack(bytes(records.begin(), records.end() - 5), dir));

    // Without a result, and replacing the older output.
    EXPECT_EQ(vokpak_pack_file((dir / "in.obj").c_str(), (dir / "in.zvk").c_str(), nullptr),
              VOKPAK_OK);
    // The output name must be new here, since unpacking refuses a file that already exists while
    // packing replaces it.
    ASSERT_EQ(vokpak_unpack_file((dir / "in.zvk").c_str(), (dir / "out.obj").c_str(), &r),
              VOKPAK_OK);
    EXPECT_EQ(r.records, 100u);
    // The result still held 3600 from the first pack, so 4800 shows that this call filled it
    // again. The 5 leftover bytes were never packed and do not come back.
    EXPECT_EQ(r.bytes_written, 4800u);
    EXPECT_EQ(test::read_file(dir / "out.obj").size(), 4800u);
}

// Names are UTF-8 on every platform: a name in three scripts reaches the file of that name.
#ifndef _WIN32
// A device at the output name is written into, as any program's output is, and stays a device:
// here a copy of the null device, never the system's own.
TEST(CInterface, DeviceAtTheOutputIsWrittenIntoAndStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root makes device nodes";
    test::scratch_dir dir;
    test::write_file(dir / "in.obj", test::random_bytes(100 * 48, 14));
    const std::string null_copy = dir / "null";
    // A character device with the same numbers as the null device, made inside the scratch
    // directory so that a call which replaced or removed it would do no harm to the system.
    ASSERT_EQ(::mknod(null_copy.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    vokpak_file_result r{};
    ASSERT_EQ(vokpak_pack_file((dir / "in.obj").c_str(), null_copy.c_str(), &r), VOKPAK_OK);
    // The count is of bytes handed to the device, which discards them, so it cannot be checked by
    // reading the output back.
    EXPECT_EQ(r.bytes_written, 3600u);
    // lstat looks at the name itself and does not follow a link, so a link put in the device's
    // place would fail the next check.
    struct stat st {};
    ASSERT_EQ(::lstat(null_copy.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    // The full list of names also shows that no temporary file stays behind next to the device.
    EXPECT_EQ(test::names_in(dir.path()), (std::vector<std::string>{"in.obj", "null"}));
}
#endif

TEST(CInterface, FileNamesAreUtf8) {
    test::scratch_dir dir;
    // The literal is split after \xA9 because a hex escape takes in every hex digit that follows
    // it, and the c of "cit" is one. Joined, the two parts would not give the intended bytes.
    const std::string name =
        "r\xC3\xA9"
        "cit-\xE2\x82\xAC-\xE6\x97\xA5";  // "récit-€-日"
    // A path built from char8_t is read as UTF-8 on every platform, while one built from char
    // would use the native narrow encoding on Windows. The files are therefore named here
    // independently of how the library converts the name it gets.
    const auto path_of = [&](const std::string& file) {
        return dir.path() / std::filesystem::path(std::u8string(file.begin(), file.end()));
    };
    {
        // The inner scope closes the stream, which flushes the 96 bytes to the file before the
        // pack call reads it.
        std::ofstream f(path_of(name + ".obj"), std::ios::binary);
        const bytes records = test::random_bytes(96, 14);
        f.write(reinterpret_cast<const char*>(records.data()), 96);
    }
    // The directory goes through UTF-8 as well, since the whole path passed to the C call must be
    // in one encoding.
    const std::u8string dir_u8 = dir.path().u8string();
    const std::string dir_utf8(dir_u8.begin(), dir_u8.end());
    vokpak_file_result r{};
    ASSERT_EQ(vokpak_pack_file((dir_utf8 + "/" + name + ".obj").c_str(),
                               (dir_utf8 + "/" + name + ".zvk").c_str(), &r),
              VOKPAK_OK)
        << reason(r);
    EXPECT_EQ(std::filesystem::file_size(path_of(name + ".zvk")), 72u);
}

// Each failure of the file calls, with the reason the tools print for it.
TEST(CInterface, FileFailuresGiveTheirStatusAndTheToolsReason) {
    test::scratch_dir dir;
    test::write_file(dir / "in.obj", test::random_bytes(96, 15));
    // 37 bytes are one block and one byte, which makes the file no whole number of blocks.
    test::write_file(dir / "odd.zvk", test::random_bytes(37, 16));
    test::write_file(dir / "blocks.zvk", test::random_bytes(72, 17));
    test::write_file(dir / "taken.obj", {});
    struct {
        const char* name;
        bool restore;
        std::string input, output;
        vokpak_status status;
        // The system's error number the result must carry, 0 when the library itself refused, or
        // -1 where this test leaves the number unchecked.
        int system_error;
        // Whether the failure concerns the input file rather than the output; a caller can use it
        // to choose which name to print with the reason.
        bool names_input;
        std::string reason;
    } cases[] = {
        {"missing input", false, dir / "none.obj", dir / "none.zvk", VOKPAK_ERROR_INPUT_FAILED,
         test::missing_file_error, true, test::missing_file_text},
        {"missing output directory", false, dir / "in.obj", dir / "no/in.zvk",
         VOKPAK_ERROR_OUTPUT_FAILED, test::missing_path_error, false, test::missing_path_text},
        {"output is the input", false, dir / "in.obj", dir / "in.obj", VOKPAK_ERROR_SAME_FILE, 0,
         false, "is the input file itself; not overwritten"},
        {"unpack over an existing output", true, dir / "blocks.zvk", dir / "taken.obj",
         VOKPAK_ERROR_OUTPUT_EXISTS, -1, false, "already exists; not overwritten"},
        {"unpack of a partial block", true, dir / "odd.zvk", dir / "odd.obj",
         VOKPAK_ERROR_PARTIAL_UNIT, 0, true,
         "not a packed file (its size is not a multiple of 36 bytes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared again after the call, so a failed call may neither leave a partial output nor
        // disturb the files already there.
        const auto before = test::regular_files(dir);
        vokpak_file_result r{};
        const vokpak_status s = c.restore
                                    ? vokpak_unpack_file(c.input.c_str(), c.output.c_str(), &r)
                                    : vokpak_pack_file(c.input.c_str(), c.output.c_str(), &r);
        EXPECT_EQ(s, c.status);
        EXPECT_EQ(r.status, c.status);
        if (c.system_error >= 0) {
            EXPECT_EQ(r.system_error, c.system_error);
        }
        EXPECT_EQ(r.bytes_written, 0u);
        EXPECT_EQ(reason(r), c.reason);
        EXPECT_EQ(vokpak_failure_names_input(&r), c.names_input ? 1 : 0);
        EXPECT_EQ(test::regular_files(dir), before);
    }
    // A null name is refused with the status also stored in the result. The last call passes a
    // null result together with the null name, so that refusal must not write through the result
    // pointer.
    vokpak_file_result r{};
    EXPECT_EQ(vokpak_pack_file(nullptr, (dir / "x.zvk").c_str(), &r),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(r.status, VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vokpak_unpack_file((dir / "blocks.zvk").c_str(), nullptr, nullptr),
              VOKPAK_ERROR_INVALID_ARGUMENT);
}

// The reason is cut to the buffer as snprintf would cut it, and never inside a character.
TEST(CInterface, FailureReasonFitsTheBufferGiven) {
    // Filled by hand, without any file call: the status alone is enough to produce this text.
    vokpak_file_result r{};
    r.status = VOKPAK_ERROR_OUTPUT_EXISTS;
    const std::string whole = "already exists; not overwritten";
    // A null buffer with capacity 0 is a way to ask for the length first, as with snprintf. The
    // length leaves out the terminator, so a buffer needs one byte more.
    EXPECT_EQ(vokpak_failure_reason(&r, nullptr, 0), whole.size());
    // Eight bytes hold the seven letters of "already" and the terminator. The return value stays
    // the full length, which is how a caller sees that the text was cut.
    char small[8];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(vokpak_failure_reason(&r, small, sizeof small), whole.size());
    EXPECT_STREQ(small, "already");
    char one[1] = {'x'};
    EXPECT_EQ(vokpak_failure_reason(&r, one, 1), whole.size());
    EXPECT_EQ(one[0], '\0');

    struct {
        // The capacity includes the terminator. At 3 there is room for two bytes of text, but the
        // second would be half of the two-byte character, so only "a" stays. At 4 that character
        // fits, and the three-byte one after it needs 7.
        std::size_t capacity;
        const char* expected;
    } cuts[] = {{1, ""},
                {2, "a"},
                {3, "a"},
                {4, "a\xC3\xA9"},
                {5, "a\xC3\xA9"},
                {6, "a\xC3\xA9"},
                {7, "a\xC3\xA9\xE2\x82\xAC"},
                {8, "a\xC3\xA9\xE2\x82\xAC"}};
    const std::string text = "a\xC3\xA9\xE2\x82\xAC";  // "a", "é" (2 bytes), "€" (3 bytes)
    for (const auto& c : cuts) {
        char buffer[16];
        // The helper is called directly because the reason used above is plain ASCII, where a cut
        // can never fall inside a character.
        vokpak::detail::copy_cut(text, buffer, c.capacity);
        EXPECT_STREQ(buffer, c.expected) << "capacity " << c.capacity;
    }
}

// A stream in pieces gives what one call gives; its refusals take nothing.
TEST(CInterface, StreamsInPiecesMatchOneCall) {
    for (bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "unpacker" : "packer");
        const std::size_t unit = restore ? 36 : 48;
        // The 11 extra bytes are fewer than either unit, so they never produce output and must
        // turn up as the trailing count at the end.
        const bytes input = test::random_bytes(50 * unit + 11, 18);
        bytes expected(restore ? 50 * 48 : 50 * 36);
        const auto one = restore ? vokpak::unpack(input, expected) : vokpak::pack(input, expected);
        ASSERT_FALSE(one.error);

        vokpak_stream* s = nullptr;
        ASSERT_EQ(restore ? vokpak_unpacker_create(&s) : vokpak_packer_create(&s), VOKPAK_OK);
        ASSERT_NE(s, nullptr);
        bytes all;
        // Pieces grow by 7 (1, 8, 15, 22 and so on), so their ends fall at changing places within
        // a unit. The position must advance by the old piece before the piece grows, and the last
        // piece is cut to what is left.
        for (std::size_t at = 0, piece = 1; at < input.size(); at += piece, piece += 7) {
            piece = std::min(piece, input.size() - at);
            // The size depends on what the stream already holds. The packer has 46 bytes after the
            // first four pieces and needs no output; the fifth, of 29, makes 75, so one record is
            // written as 36 bytes and 27 stay held.
            bytes out(vokpak_stream_output_size(s, piece));
            std::size_t out_size = 0;
            // With no output due, one byte less would wrap around to a huge capacity, so the short
            // call is skipped.
            if (!out.empty()) {
                // One byte short first: refused, nothing taken, the size needed told.
                ASSERT_EQ(vokpak_stream_update(s, input.data() + at, piece, out.data(),
                                               out.size() - 1, &out_size),
                          VOKPAK_ERROR_OUTPUT_TOO_SMALL);
                EXPECT_EQ(out_size, out.size());
            }
            // The same piece is given again after the refusal. Had the refused call taken any of
            // it, those bytes would be in the stream twice and the collected output would differ.
            ASSERT_EQ(vokpak_stream_update(s, input.data() + at, piece, out.data(), out.size(),
                                           &out_size),
                      VOKPAK_OK);
            EXPECT_EQ(out_size, out.size());
            all.insert(all.end(), out.begin(), out.end());
        }
        EXPECT_EQ(all, expected);
        std::size_t trailing = 0;
        EXPECT_EQ(vokpak_stream_finish(s, &trailing), VOKPAK_OK);
        EXPECT_EQ(trailing, 11u);
        // Finishing twice is allowed, and so is leaving out the trailing count.
        EXPECT_EQ(vokpak_stream_finish(s, nullptr), VOKPAK_OK);

        std::size_t out_size = 5;
        // More room than one unit needs, so the refusal below comes from the finished state and
        // not from the size.
        bytes out(100);
        EXPECT_EQ(vokpak_stream_update(s, input.data(), unit, out.data(), out.size(), &out_size),
                  VOKPAK_ERROR_INVALID_ARGUMENT);
        EXPECT_EQ(out_size, 0u);
        // Reset makes a finished stream take input again.
        EXPECT_EQ(vokpak_stream_reset(s), VOKPAK_OK);
        EXPECT_EQ(vokpak_stream_update(s, input.data(), unit, out.data(), out.size(), &out_size),
                  VOKPAK_OK);
        EXPECT_EQ(out_size, restore ? 48u : 36u);
        vokpak_stream_free(s);
    }
}

TEST(CInterface, StreamCallsRefuseNullArguments) {
    EXPECT_EQ(vokpak_packer_create(nullptr), VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vokpak_unpacker_create(nullptr), VOKPAK_ERROR_INVALID_ARGUMENT);
    // Freeing null must do nothing, as with free.
    vokpak_stream_free(nullptr);
    std::size_t out_size = 7;
    bytes out(48);
    EXPECT_EQ(vokpak_stream_update(nullptr, out.data(), 1, out.data(), 0, &out_size),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vokpak_stream_finish(nullptr, &out_size), VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vokpak_stream_reset(nullptr), VOKPAK_ERROR_INVALID_ARGUMENT);
    // There is no status to return here, so a null stream is answered with 0; 480 bytes would give
    // output in a real one.
    EXPECT_EQ(vokpak_stream_output_size(nullptr, 480), 0u);

    vokpak_stream* s = nullptr;
    ASSERT_EQ(vokpak_packer_create(&s), VOKPAK_OK);
    EXPECT_EQ(vokpak_stream_update(s, nullptr, 10, out.data(), out.size(), &out_size),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vokpak_stream_update(s, out.data(), 48, nullptr, 36, &out_size),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vokpak_stream_update(s, out.data(), 48, out.data(), 48, nullptr),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    vokpak_stream_free(s);
}

TEST(CInterface, EveryStatusHasItsOwnText) {
    // Two statuses sharing a text would collapse into one entry and make the count too small.
    std::set<std::string> texts;
    // The loop relies on the statuses being consecutive, with the bad chunk one last. A status
    // added after it needs a new bound here and a higher count below.
    for (int s = VOKPAK_OK; s <= VOKPAK_ERROR_BAD_CHUNK; ++s)
        texts.insert(vokpak_status_text(static_cast<vokpak_status>(s)));
    EXPECT_EQ(texts.size(), 11u);
    // A value outside the enumeration, as a C caller can pass, still gets a text.
    EXPECT_STREQ(vokpak_status_text(static_cast<vokpak_status>(99)), "unknown status");
}

}  // namespace
