// An input of 5 GiB on Windows, the 32-bit build above all: counts, offsets and sizes past 32
// bits stay exact, and the run's memory stays small. The input is sparse, a few records of data
// (the first, one across the 4 GiB mark, the last) among zeros.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>

#include <gtest/gtest.h>

#include "../process.hpp"
#include "../support.hpp"

namespace {

using test::bytes;

// 5 GiB and 1,001 bytes: 111,848,127 whole records and 25 bytes after them, of which 24 are
// whole pairs. Bytes Read counts 5,368,710,120 bytes, a multiple of 4, so a quarter of it goes:
// Bytes Written is 4,026,532,590 and the share 25%. The file holds 111,848,127 blocks.
constexpr std::uint64_t input_size = 5 * (std::uint64_t{1} << 30) + 1001;
constexpr std::uint64_t records = 111848127;
constexpr std::uint64_t across_4gib = 89478485;  // the record holding byte 2^32
constexpr std::uint64_t output_size = records * 36;

class handle {
  public:
    explicit handle(HANDLE h) : h_(h) {}
    ~handle() {
        if (ok()) ::CloseHandle(h_);
    }
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return h_; }

  private:
    HANDLE h_;
};

bool write_at(HANDLE h, std::uint64_t offset, const bytes& data) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    return ::WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &n, &at) &&
           n == data.size();
}

bytes read_at(HANDLE h, std::uint64_t offset, std::size_t size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    bytes b(size);
    DWORD n = 0;
    if (!::ReadFile(h, b.data(), static_cast<DWORD>(size), &n, &at) || n != size) b.clear();
    return b;
}

TEST(WindowsLargeFile, PacksFiveGibibytesExactlyInLittleMemory) {
    test::scratch_dir dir;
    ULARGE_INTEGER free_bytes{};
    ASSERT_TRUE(::GetDiskFreeSpaceExW(dir.path().c_str(), &free_bytes, nullptr, nullptr));
    if (free_bytes.QuadPart < output_size + (1ull << 30))
        GTEST_SKIP() << "needs 4 GiB free beside the temporary directory for the packed file";

    const std::wstring in_path = (dir.path() / "big.obj").wstring();
    const std::uint64_t data_records[] = {0, across_4gib, records - 1};
    {
        handle in(::CreateFileW(in_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(in.ok());
        DWORD n = 0;
        // Sparse where the file system can; a file system that cannot writes zeros.
        ::DeviceIoControl(in.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &n, nullptr);
        LARGE_INTEGER end{};
        end.QuadPart = static_cast<LONGLONG>(input_size);
        ASSERT_TRUE(::SetFilePointerEx(in.get(), end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(::SetEndOfFile(in.get()));
        for (auto r : data_records)
            ASSERT_TRUE(
                write_at(in.get(), r * 48, test::random_bytes(48, static_cast<std::uint32_t>(r))));
        ASSERT_TRUE(write_at(in.get(), records * 48, test::random_bytes(25, 1)));
    }

    test::process tool({.argv = {VOKPAK_TOOL, "big.obj"}, .cwd = dir.path()});
    const auto r = tool.wait(std::chrono::minutes(10));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "\r\nVok Compression by Pellikor\r\nBytes Read    = 5368710120\r\n"
              "Bytes Written = 4026532590\r\nCompressed by: 25%\r\n\r\n");
    EXPECT_EQ(r.err,
              "vokpak: big.obj: warning: 25 bytes after the last whole 48-byte record not "
              "packed\r\n");
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"big.obj", "big.zvk"}));
    ASSERT_EQ(test::fs::file_size(dir / "big.zvk"), output_size);
    // Buffers are allocated once, whatever the input's size.
    RecordProperty("peak_working_set", std::to_string(tool.peak_working_set()));
    RecordProperty("peak_private", std::to_string(tool.peak_private()));
    ASSERT_GT(tool.peak_working_set(), 0u);
    EXPECT_LT(tool.peak_working_set(), 16u << 20);
    EXPECT_LT(tool.peak_private(), 16u << 20);

    handle in(::CreateFileW(in_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr));
    handle out(::CreateFileW((dir.path() / "big.zvk").c_str(), GENERIC_READ, FILE_SHARE_READ,
                             nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(in.ok());
    ASSERT_TRUE(out.ok());
    test::scratch_dir ref;
    for (auto rec : data_records) {
        const bytes record = test::random_bytes(48, static_cast<std::uint32_t>(rec));
        EXPECT_EQ(read_at(in.get(), rec * 48, 48), record) << "record " << rec;
        EXPECT_EQ(read_at(out.get(), rec * 36, 36), test::reference_pack(record, ref))
            << "record " << rec;
    }
    // Zero records between them give zero blocks, right up to the data.
    for (std::uint64_t rec : {std::uint64_t{1}, across_4gib - 1, across_4gib + 1, records - 2})
        EXPECT_EQ(read_at(out.get(), rec * 36, 36), bytes(36, 0)) << "record " << rec;
}

}  // namespace
