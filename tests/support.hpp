// Helpers shared by the tests: scratch directories, whole-file I/O, running the tool as a real
// process (through the emulator on a cross build), bounded waits for a child and for the reader
// of a FIFO, the byte-at-a-time reference packer built from the bit streams, and how test output
// names parameterised cases.
#pragma once

#ifdef _WIN32
#include "windows/support_win32.hpp"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vokpak/bitstream.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/file_engine.hpp"
#include "vokpak/record_code.hpp"

namespace vokpak {

// A codec path shows as its name in test output.
inline void PrintTo(codec_path path, std::ostream* os) {
    *os << codec_path_name(path);
}

}  // namespace vokpak

namespace test {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

#ifndef _WIN32
// A new directory under the system's temporary directory.
inline fs::path make_scratch_directory() {
    std::string tmpl = (fs::temp_directory_path() / "vokpak-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

// The system's codes and texts for the errors that the tests provoke.
inline constexpr int missing_file_error = ENOENT;
inline constexpr int missing_path_error = ENOENT;
inline constexpr int is_directory_error = EISDIR;
inline const std::string missing_file_text = "No such file or directory";
inline const std::string missing_path_text = "No such file or directory";
inline const std::string is_directory_text = "Is a directory";

inline void make_symlink(const fs::path& target, const fs::path& link) {
    fs::create_symlink(target, link);
}
#endif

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
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // The names in the directory, sorted.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path_))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

  private:
    fs::path path_;
};

inline void write_file(const std::string& path, const bytes& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

inline bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), {});
}

// The contents of every regular file in `dir` by name, to show afterwards that none changed.
inline std::map<std::string, bytes> regular_files(const scratch_dir& dir) {
    std::map<std::string, bytes> files;
    for (const auto& name : dir.names())
        if (fs::is_regular_file(dir / name)) files[name] = read_file(dir / name);
    return files;
}

inline bytes random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

// The record loop as the bit streams give it: one byte read at a time, each whole record's
// record code written one bit at a time. Returns bytes read in whole pairs.
inline std::int64_t reference_pack(const std::string& input, const std::string& output) {
    vokpak::obstream out(output);
    vokpak::ibstream in(input);
    std::int64_t bytes_read = 0;
    vokpak::record_pairs pairs;
    for (;;) {
        int k = 0;
        for (; k < vokpak::pairs_per_record; ++k) {
            if (!in.read(8, pairs[k].first) || !in.read(8, pairs[k].second)) return bytes_read;
            bytes_read += 2;
        }
        for (char c : vokpak::record_code(pairs)) out.write(1, c == '0' ? 0 : 1);
    }
}

// The reference packing of a buffer, through real files in `dir`.
inline bytes reference_pack(const bytes& input, const scratch_dir& dir) {
    write_file(dir / "ref.in", input);
    reference_pack(dir / "ref.in", dir / "ref.out");
    return read_file(dir / "ref.out");
}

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

struct run_result {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

#ifndef _WIN32
// The words that start a program built here before its own: none natively; on a cross build the
// emulator that runs the tests themselves, since a foreign binary cannot be exec'd directly. The
// build names it in VOKPAK_TOOL_LAUNCHER as a list of string literals.
inline const std::vector<std::string>& tool_launcher() {
    static const std::vector<std::string> words = {
#ifdef VOKPAK_TOOL_LAUNCHER
        VOKPAK_TOOL_LAUNCHER
#endif
    };
    return words;
}

// In a child process: becomes `argv`, a program built here and its arguments, through the
// launcher. Returns only if the exec fails.
inline void exec_tool(const std::vector<std::string>& argv) {
    std::vector<std::string> words = tool_launcher();
    words.insert(words.end(), argv.begin(), argv.end());
    std::vector<char*> args;
    for (auto& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
}

// Waits for the child `pid` to end and returns its exit status, or 128 + the signal that ended
// it. A child still running after `limit` is killed (128 + SIGKILL), so a tool that hangs fails
// its test rather than holding up the run.
inline int wait_for_exit(pid_t pid, std::chrono::milliseconds limit = std::chrono::minutes(5)) {
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

// Opens the FIFO at `path` for writing once a reader has opened it, waiting at most `limit`:
// the descriptor (blocking), or -1 when no reader came, so that a tool that never starts fails
// its test instead of hanging it.
inline int open_fifo_writer(const std::string& path,
                            std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, 0);
            return fd;
        }
        if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Writes all of `data` into the FIFO at `path` once a reader has it open, and closes it; false
// when no reader came in time or a write failed.
inline bool write_fifo(const std::string& path, const bytes& data) {
    const int fd = open_fifo_writer(path);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == data.size();
}

// Runs `argv` (a program built here) with its working directory `cwd`, standard output and
// error captured; standard output goes to `stdout_to` instead when one is named.
inline run_result run(const std::vector<std::string>& argv, const std::string& cwd,
                      const std::string& stdout_to = "") {
    scratch_dir capture;
    const std::string err_path = capture / "stderr";
    const std::string out_path = stdout_to.empty() ? capture / "stdout" : stdout_to;
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        std::freopen(out_path.c_str(), "w", stdout);
        std::freopen(err_path.c_str(), "w", stderr);
        exec_tool(argv);
        ::_exit(127);
    }
    run_result r;
    r.status = wait_for_exit(pid);
    auto text = [](const std::string& p) {
        auto b = read_file(p);
        return std::string(b.begin(), b.end());
    };
    if (stdout_to.empty()) r.out = text(out_path);
    r.err = text(err_path);
    return r;
}
#endif

}  // namespace test
