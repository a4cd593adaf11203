// An input past 4 GiB: every count and size beyond 32 bits stays exact. The input is a sparse
// file with a few records of data (the first, one across the 4 GiB mark, the last) among zeros.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "process.hpp"
#include "support.hpp"

namespace {

using test::bytes;

// 4294968297 bytes, an odd number, so that the input ends inside a byte pair as well as inside a
// record.
constexpr std::uint64_t input_size = (std::uint64_t{1} << 32) + 1001;
constexpr std::uint64_t records = 89478506;      // whole records in it, 9 bytes after them
// 89478485 * 48 = 4294967280, so byte 2^32 is the record's byte 16. The next record starts at
// 4294967328, an offset that would wrap to 32 in 32 bits.
constexpr std::uint64_t across_4gib = 89478485;  // the record holding byte 2^32
// 89478506 records * 36 bytes.
constexpr std::uint64_t output_size = 3221226216;

bytes pread_bytes(int fd, std::uint64_t offset, std::size_t n) {
    bytes b(n);
    // A failed or short read gives an empty result, which cannot equal the full record or block
    // expected of it.
    if (::pread(fd, b.data(), n, static_cast<off_t>(offset)) != static_cast<ssize_t>(n)) b.clear();
    return b;
}

TEST(LargeFile, PacksPastFourGibibytesExactly) {
    test::scratch_dir dir;
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(dir.path().c_str(), &vfs), 0);
    // Widened before multiplying, so the product is 64-bit whatever the field types are. Only the
    // output and a margin of 1 GiB are counted, as the sparse input takes little space.
    if (static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize < output_size + (1ull << 30))
        GTEST_SKIP() << "needs 4 GiB free beside the temporary directory for the packed file";

    const std::string in_path = dir / "big.obj";
    const std::uint64_t data_records[] = {0, across_4gib, records - 1};
    {
        const int fd = ::open(in_path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // Sets the full size without writing data; the gaps read as zeros.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(input_size)), 0);
        for (auto r : data_records) {
            // Seeded with the record number, so the same bytes can be made again for the check
            // after the run.
            const bytes rec = test::random_bytes(48, static_cast<std::uint32_t>(r));
            ASSERT_EQ(::pwrite(fd, rec.data(), 48, static_cast<off_t>(r * 48)), 48);
        }
        const bytes tail = test::random_bytes(9, 1);
        ASSERT_EQ(::pwrite(fd, tail.data(), 9, static_cast<off_t>(records * 48)), 9);
        ::close(fd);
    }
    struct stat before {};
    ASSERT_EQ(::stat(in_path.c_str(), &before), 0);

    // The expected figures are the input less its odd byte, and three quarters of that: 4294968296
    // / 4 * 3 = 3221226222. The file itself holds whole blocks only and is 6 bytes shorter.
    const auto r = test::run_to_end({.argv = {VOKPAK_TOOL, "big.obj"}, .cwd = dir.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "\nVok Compression by Pellikor\nBytes Read    = 4294968296\n"
              "Bytes Written = 3221226222\nCompressed by: 25%\n\n");
    EXPECT_EQ(r.err,
              "vokpak: big.obj: warning: 9 bytes after the last whole 48-byte record not packed\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"big.obj", "big.zvk"}));
    ASSERT_EQ(test::fs::file_size(dir / "big.zvk"), output_size);

    const int in = ::open(in_path.c_str(), O_RDONLY);
    const int out = ::open((dir / "big.zvk").c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    ASSERT_GE(out, 0);
    test::scratch_dir ref;
    for (auto rec : data_records) {
        EXPECT_EQ(pread_bytes(out, rec * 36, 36),
                  test::reference_pack(pread_bytes(in, rec * 48, 48), ref))
            << "record " << rec;
        // Shows that the input is unchanged, and also that the read used for the reference above
        // did not come back empty.
        EXPECT_EQ(pread_bytes(in, rec * 48, 48),
                  test::random_bytes(48, static_cast<std::uint32_t>(rec)));
    }
    // Zero records between them give zero blocks, right up to the data.
    for (std::uint64_t rec : {std::uint64_t{1}, across_4gib - 1, across_4gib + 1, records - 2})
        EXPECT_EQ(pread_bytes(out, rec * 36, 36), bytes(36, 0)) << "record " << rec;
    ::close(in);
    ::close(out);

    struct stat after {};
    ASSERT_EQ(::stat(in_path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    // Any write or change of mode moves ctime, and it cannot simply be set back as mtime can.
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

}  // namespace
