// Helpers shared by the test suites on every platform: scratch directories, whole files and the
// names in a directory (UTF-8 on every platform), the system's texts for the errors that the
// tests provoke, the byte-at-a-time reference packer built from the bit streams, what the tools
// print, and how test output names parameterised cases. What differs by platform is in
// support_posix.cpp and windows/support_win32.cpp; process.hpp starts the tools as processes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <chrono>
#endif

#include "vokpak/block_codec.hpp"
#include "vokpak/file_engine.hpp"

namespace vokpak {

// A codec path shows as its name in test output.
inline void PrintTo(codec_path path, std::ostream* os) {
    *os << codec_path_name(path);
}

}  // namespace vokpak

namespace test {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

// The path of the UTF-8 `name`, and the UTF-8 name of `path`: the system's own names on POSIX
// systems, converted from and to UTF-16 on Windows.
fs::path path_of(std::string_view name);
std::string utf8_of(const fs::path& path);

// A new directory under the system's temporary directory.
fs::path make_scratch_directory();
// The names in `dir`, in UTF-8 and sorted, "." and ".." left out; on Windows `dir` may be a
// \\?\ path.
std::vector<std::string> names_in(const fs::path& dir);
// A symbolic link to a file; skips the test where none can be made.
void make_symlink(const fs::path& target, const fs::path& link);

// The system's codes and texts for the errors that the tests provoke: a missing file, a missing
// directory on the way to it, and the engine's own error for a directory.
#ifdef _WIN32
// ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND and ERROR_DIRECTORY_NOT_SUPPORTED; the system
// gives their texts in its own language.
inline constexpr int missing_file_error = 2;
inline constexpr int missing_path_error = 3;
inline constexpr int is_directory_error = 336;
inline const std::string missing_file_text = vokpak::system_error_text(missing_file_error);
inline const std::string missing_path_text = vokpak::system_error_text(missing_path_error);
inline const std::string is_directory_text = vokpak::system_error_text(is_directory_error);
#else
inline constexpr int missing_file_error = ENOENT;
inline constexpr int missing_path_error = ENOENT;
inline constexpr int is_directory_error = EISDIR;
inline const std::string missing_file_text = "No such file or directory";
inline const std::string missing_path_text = "No such file or directory";
inline const std::string is_directory_text = "Is a directory";
#endif

// The name that a tool gives its temporary file, where it has one, begins so.
inline constexpr const char* temp_name_prefix = ".vokpak-";

// A parameterised case with a `name` shows as that name in test output rather than as its raw
// bytes. A test file brings this in with `using test::PrintTo;` in the namespace of its cases.
template <typename Case>
requires requires(const Case& c) {
    std::string_view(c.name);
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Names the cases of a suite over a count by the count and its unit: "Bytes48".
inline auto count_name(std::string unit) {
    return [unit](const auto& info) { return unit + std::to_string(info.param); };
}

// A fresh directory under the system's temporary directory, removed with everything in it.
class scratch_dir {
  public:
    scratch_dir() : path_(make_scratch_directory()) {}
    ~scratch_dir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const fs::path& path() const { return path_; }
    // The UTF-8 name of `name` in the directory.
    std::string operator/(const std::string& name) const { return utf8_of(path_ / path_of(name)); }
    // The names in the directory, sorted.
    std::vector<std::string> names() const { return names_in(path_); }

  private:
    fs::path path_;
};

void write_file(const fs::path& path, const bytes& data);
bytes read_file(const fs::path& path);
// The bytes of the file as a string, as a tool wrote them.
std::string read_text(const fs::path& path);

// The contents of every regular file in `dir` by name, to show afterwards that none changed.
std::map<std::string, bytes> regular_files(const scratch_dir& dir);

bytes random_bytes(std::size_t n, std::uint32_t seed);
// n 12-bit samples (0 to 4095) from a generator seeded with seed.
std::vector<std::uint16_t> random_samples(std::size_t n, std::uint32_t seed);

// The codec paths this processor runs, for the suites that run on each of them.
std::vector<vokpak::codec_path> supported_codec_paths();

// The record loop as the bit streams give it: one byte read at a time, each whole record's
// record code written one bit at a time. Returns bytes read in whole pairs.
std::int64_t reference_pack(const std::string& input, const std::string& output);
// The reference packing of a buffer, through real files in `dir`.
bytes reference_pack(const bytes& input, const scratch_dir& dir);

// What a record keeps through its block: every first byte, the high half of every second; the
// bytes after the last whole record go.
bytes kept_halves(bytes records);

// The setup of a case that needs nothing in its directory.
inline void nothing(const scratch_dir&) {}

// Records what the engine says of its temporary file, in order.
struct recording_events : vokpak::file_events {
    std::vector<std::string> log;  // "creating", "created" and "released"
    std::function<void()> on_first_created = [] {};
    void temp_creating() noexcept override { log.emplace_back("creating"); }
    void temp_created(const vokpak::temp_file&) noexcept override {
        log.emplace_back("created");
        if (count("created") == 1) on_first_created();
    }
    void temp_released() noexcept override { log.emplace_back("released"); }
    int count(const std::string& event) const {
        return static_cast<int>(std::count(log.begin(), log.end(), event));
    }
    // The order the engine promises: each temp_creating() answered by temp_created() or, when
    // that failed, temp_released(); and temp_released() once, last, when anything was made.
    bool well_ordered() const {
        for (std::size_t i = 0; i < log.size(); ++i) {
            if (log[i] == "creating" && (i + 1 == log.size() || log[i + 1] == "creating"))
                return false;
            if (log[i] == "released" && i + 1 != log.size()) return false;
        }
        return log.empty() || log.back() == "released";
    }
};

// vokpak's banner, which begins its standard output.
inline const std::string banner = "\nVok Compression by Pellikor\n";
// vokpak's whole standard output for a run that read `read` bytes of whole pairs, wrote
// `written` and saved `percent` per cent.
std::string pack_output(std::uint64_t read, std::uint64_t written, int percent);

#ifndef _WIN32
// Opens the FIFO at `path` for writing once a reader has opened it, waiting at most `limit`:
// the descriptor (blocking), or -1 when no reader came, so that a tool that never starts fails
// its test instead of hanging it.
int open_fifo_writer(const std::string& path,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));
// Writes all of `data` into the FIFO at `path` once a reader has it open, and closes it; false
// when no reader came in time or a write failed.
bool write_fifo(const std::string& path, const bytes& data);
#endif

}  // namespace test
