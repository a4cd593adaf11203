// The tool as a real process under real faults: full disks and file-size limits, write, close,
// sync and read errors injected into its system calls, permissions refused, signals in the
// middle of a run, an output that is the input, and standard output that cannot be written.
// After every case the input is unchanged, an older output is exactly as it was, and the
// directory holds exactly the files it should: never a temporary file.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "process.hpp"
#include "support.hpp"
#include "vokpak/file_engine.hpp"

namespace {

using test::bytes;
using namespace std::chrono_literals;

const std::string banner = "\nVok Compression by Pellikor\n";
// Input bytes the tool reads at a time: an input of three chunks is written in three writes.
constexpr std::size_t chunk = vokpak::io_chunk_records * 48;
const bytes older_output = {'o', 'l', 'd', '\n'};

std::uint64_t checksum(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a
    char buf[65536];
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        for (std::streamsize i = 0; i < f.gcount(); ++i)
            h = (h ^ static_cast<unsigned char>(buf[i])) * 1099511628211ull;
    }
    return h;
}

// The regular files of a directory and their checksums, to prove afterwards that none changed.
std::map<std::string, std::uint64_t> snapshot(const test::scratch_dir& dir) {
    std::map<std::string, std::uint64_t> files;
    for (const auto& name : dir.names())
        if (test::fs::is_regular_file(dir / name)) files[name] = checksum(dir / name);
    return files;
}

void expect_unchanged(const test::scratch_dir& dir,
                      const std::map<std::string, std::uint64_t>& before,
                      const std::vector<std::string>& names_after) {
    EXPECT_EQ(dir.names(), names_after);
    for (const auto& [name, sum] : before) {
        if (test::fs::exists(dir / name)) {
            EXPECT_EQ(checksum(dir / name), sum) << name;
        }
    }
}

// Writes the input "x.obj" (and an older output "x.zvk" when asked) and returns the names the
// directory must hold after a failed run.
std::vector<std::string> prepare(const test::scratch_dir& dir, std::size_t size, bool older) {
    test::write_file(dir / "x.obj", test::random_bytes(size, static_cast<std::uint32_t>(size)));
    if (older) test::write_file(dir / "x.zvk", older_output);
    return older ? std::vector<std::string>{"x.obj", "x.zvk"} : std::vector<std::string>{"x.obj"};
}

// LeakSanitizer cannot run under a tracer; everything else of a sanitizer build stays on.
std::string sanitizer_env_for_tracing() {
    const char* old = std::getenv("ASAN_OPTIONS");
    return std::string("ASAN_OPTIONS=") + (old ? old : "") + ":detect_leaks=0";
}

// --- Injected system call errors ------------------------------------------------------------

struct traced_run {
    test::run_result result;
    std::vector<std::string> calls;  // the trace lines of the traced call, in order
};

// The tool on "x.obj" (or the command `tool`) under strace, tracing one system call with each
// descriptor shown with its path, and failing one of its calls when `inject` says how
// ("error=EIO:when=3"). With `input_only`, only the calls on x.obj are traced, counted and
// failed: strace counts the calls of each thread apart, and a call that only one thread makes
// on the file is otherwise also made by other threads (the dynamic loader's reads, in a
// sanitizer build).
traced_run traced(const test::scratch_dir& dir, const std::string& syscall,
                  const std::string& inject = "", bool input_only = false,
                  const std::vector<std::string>& tool = {VOKPAK_TOOL, "x.obj"}) {
    test::scratch_dir t;
    std::vector<std::string> argv = {"strace", "-f",        "-qq", "-y",
                                     "-o",     t / "trace", "-e",  "trace=" + syscall};
    if (input_only) argv.insert(argv.end(), {"-P", dir / "x.obj"});
    if (!inject.empty()) argv.insert(argv.end(), {"-e", "inject=" + syscall + ":" + inject});
    argv.insert(argv.end(), tool.begin(), tool.end());
    traced_run r;
    r.result =
        test::run_to_end({argv, dir.path().string(), "", -1, {sanitizer_env_for_tracing()}, {}});
    std::ifstream f(t / "trace");
    for (std::string line; std::getline(f, line);) {
        // Lines may start with the process id; signal and exit lines are not calls.
        auto at = line.find(syscall + "(");
        if (at != std::string::npos && line.find_first_not_of("0123456789 ") == at)
            r.calls.push_back(line);
    }
    return r;
}

bool strace_works() {
    static const bool works = [] {
        return std::system("strace -o /dev/null -e inject=getpid:retval=1 true >/dev/null 2>&1") ==
               0;
    }();
    return works;
}

enum class which { first, middle, last };

struct injected_case {
    const char* name;
    const char* syscall;  // the call that fails
    const char* error;    // with this errno
    which when;           // the first, a middle or the last such call on the file
    const char* file;     // the call's descriptor is the temporary output, or the input
    bool older;           // an older output exists
    const char* message;
};

class InjectedError : public testing::TestWithParam<injected_case> {};

// The run fails with one line naming the file, prints no statistics, and leaves no trace.
TEST_P(InjectedError, FailsAndLeavesNothing) {
    const auto& c = GetParam();
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace and inject here";
    test::scratch_dir dir;
    // Three chunks of input, the last short: three writes of the output, four reads.
    const auto names_after = prepare(dir, 2 * chunk + 100 * 48 + 10, c.older);
    const auto before = snapshot(dir);
    const std::string needle = std::string(c.file) == "output" ? "/.x.zvk." : "/x.obj>";

    // A plain traced run on a copy tells which calls touch the file. strace counts the calls
    // of each thread on its own, so they are counted within the one thread that makes them
    // (the runtime of a sanitizer build makes calls of its own on other threads).
    test::scratch_dir copy;
    prepare(copy, 2 * chunk + 100 * 48 + 10, c.older);
    const bool input_only = std::string(c.file) == "input";
    const auto calls = traced(copy, c.syscall, "", input_only).calls;
    auto thread_of = [](const std::string& line) { return line.substr(0, line.find(' ')); };
    std::string thread;
    for (const auto& line : calls)
        if (line.find(needle) != std::string::npos) thread = thread_of(line);
    std::vector<std::size_t> on_file;
    std::size_t count = 0;
    for (const auto& line : calls) {
        const bool on = line.find(needle) != std::string::npos;
        if (on) {
            ASSERT_EQ(thread_of(line), thread) << "the file is used on two threads";
        }
        if (thread_of(line) != thread) continue;
        ++count;
        if (on) on_file.push_back(count);
    }
    ASSERT_GE(on_file.size(), c.when == which::middle ? 3u : 1u) << "calls: " << calls.size();
    ASSERT_EQ(dir.names(), names_after);
    const std::size_t n = c.when == which::first    ? on_file.front()
                          : c.when == which::middle ? on_file[on_file.size() / 2]
                                                    : on_file.back();

    const auto run = traced(
        dir, c.syscall, std::string("error=") + c.error + ":when=" + std::to_string(n), input_only);
    // The fault hit the intended call, and only that one.
    std::vector<std::string> injected;
    for (const auto& line : run.calls)
        if (line.find("(INJECTED)") != std::string::npos) injected.push_back(line);
    ASSERT_EQ(injected.size(), 1u);
    EXPECT_NE(injected[0].find(needle), std::string::npos) << injected[0];

    const auto& r = run.result;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\n");
    EXPECT_EQ(r.err, std::string(c.message) + "\n");
    expect_unchanged(dir, before, names_after);
}

const char* const no_space = "vokpak: x.zvk: No space left on device";
const char* const output_eio = "vokpak: x.zvk: Input/output error";

INSTANTIATE_TEST_SUITE_P(
    Faults, InjectedError,
    testing::Values(
        injected_case{"NoSpaceAtFirstWrite", "write", "ENOSPC", which::first, "output", false,
                      no_space},
        injected_case{"NoSpaceAtMiddleWrite", "write", "ENOSPC", which::middle, "output", false,
                      no_space},
        injected_case{"NoSpaceAtLastWrite", "write", "ENOSPC", which::last, "output", false,
                      no_space},
        injected_case{"NoSpaceAtLastWriteOverOlder", "write", "ENOSPC", which::last, "output", true,
                      no_space},
        injected_case{"EioAtFirstWriteOverOlder", "write", "EIO", which::first, "output", true,
                      output_eio},
        injected_case{"EioAtMiddleWrite", "write", "EIO", which::middle, "output", false,
                      output_eio},
        injected_case{"EioAtLastWrite", "write", "EIO", which::last, "output", false, output_eio},
        injected_case{"EioAtClose", "close", "EIO", which::last, "output", false, output_eio},
        injected_case{"EioAtCloseOverOlder", "close", "EIO", which::last, "output", true,
                      output_eio},
        injected_case{"NoSpaceAtCloseOverOlder", "close", "ENOSPC", which::last, "output", true,
                      no_space},
        injected_case{"EioAtSyncOverOlder", "fsync", "EIO", which::last, "output", true,
                      output_eio},
        injected_case{"EioAtFirstRead", "read", "EIO", which::first, "input", false,
                      "vokpak: x.obj: Input/output error"},
        injected_case{"EioAtMiddleRead", "read", "EIO", which::middle, "input", true,
                      "vokpak: x.obj: Input/output error"}),
    [](const auto& info) { return info.param.name; });

// --- A really full file system ---------------------------------------------------------------

// A small tmpfs mounted on `at`, in a mount namespace of this test process's own so that no
// other process sees it; unmounted at the end. Needs the right to mount (root, or a user
// namespace's); mounted() is false without it.
class small_file_system {
  public:
    small_file_system(const std::string& at, const std::string& options) : at_(at) {
        static const bool own_namespace =
            ::unshare(CLONE_NEWNS) == 0 &&
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
        mounted_ = own_namespace && ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~small_file_system() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

  private:
    std::string at_;
    bool mounted_ = false;
};

struct full_case {
    const char* name;
    const char* options;  // of the tmpfs
    std::size_t input;    // bytes of input on it
    bool older;
    std::size_t filler;  // bytes of another file that take space before the run
    const char* message;
};

class FullFileSystem : public testing::TestWithParam<full_case> {};

TEST_P(FullFileSystem, FailsAndLeavesNothing) {
    const auto& c = GetParam();
    test::scratch_dir outer;
    const std::string disk = outer / "disk";
    test::fs::create_directory(disk);
    small_file_system fs(disk, c.options);
    if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    test::write_file(disk + "/x.obj", test::random_bytes(c.input, 9));
    if (c.older) test::write_file(disk + "/x.zvk", older_output);
    if (c.filler) test::write_file(disk + "/filler", bytes(c.filler, 1));
    std::map<std::string, std::uint64_t> before;
    std::vector<std::string> names_after;
    for (const auto& e : test::fs::directory_iterator(disk)) {
        before[e.path().filename()] = checksum(e.path());
        names_after.push_back(e.path().filename());
    }
    std::sort(names_after.begin(), names_after.end());
    ASSERT_EQ(test::fs::file_size(disk + "/x.obj"), c.input);

    const auto r = test::run_to_end({{VOKPAK_TOOL, "x.obj"}, disk, "", -1, {}, {}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\n");
    EXPECT_EQ(r.err, std::string(c.message) + "\n");
    std::vector<std::string> names;
    for (const auto& e : test::fs::directory_iterator(disk)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, names_after);
    for (const auto& [name, sum] : before) EXPECT_EQ(checksum(disk + "/" + name), sum) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullFileSystem,
    testing::Values(
        // 600 KiB of input and its 450 KiB output do not fit in 1 MiB: the space runs out in
        // the middle of a write.
        full_case{"FullInTheMiddle", "size=1m", 12800 * 48, false, 0, no_space},
        full_case{"FullInTheMiddleOverOlder", "size=1m", 12800 * 48, true, 0, no_space},
        // No block left at all: the first write fails.
        full_case{"FullBeforeTheFirstWrite", "size=1m", 12800 * 48, true, 1048576 - 12800 * 48,
                  no_space},
        // No inode left: the temporary file cannot be made.
        full_case{"NoInodeLeft", "size=1m,nr_inodes=3", 100 * 48, true, 0, no_space}),
    [](const auto& info) { return info.param.name; });

// --- File-size limit ------------------------------------------------------------------------

struct limit_case {
    const char* name;
    std::size_t input;  // bytes of input
    rlim_t limit;       // bytes a file of the tool may reach
    bool older;
    bool fits;  // the packed file fits within the limit
};

class FileSizeLimit : public testing::TestWithParam<limit_case> {};

TEST_P(FileSizeLimit, FailsCleanlyUnlessTheOutputFits) {
    const auto& c = GetParam();
    test::scratch_dir dir;
    const auto names_after = prepare(dir, c.input, c.older);
    const auto before = snapshot(dir);
    const bytes input = test::read_file(dir / "x.obj");
    const rlim_t limit = c.limit;
    const auto r =
        test::run_to_end({{VOKPAK_TOOL, "x.obj"}, dir.path().string(), "", -1, {}, [limit] {
                              const rlimit l{limit, limit};
                              if (::setrlimit(RLIMIT_FSIZE, &l) != 0) ::_exit(125);
                          }});
    if (c.fits) {
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        test::scratch_dir ref;
        EXPECT_EQ(test::read_file(dir / "x.zvk"), test::reference_pack(input, ref));
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"x.obj", "x.zvk"}));
        EXPECT_EQ(checksum(dir / "x.obj"), before.at("x.obj"));
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + "\n");
        EXPECT_EQ(r.err, "vokpak: x.zvk: File too large\n");
        expect_unchanged(dir, before, names_after);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FileSizeLimit,
    testing::Values(limit_case{"BelowFirstChunk", 1000 * 48, 4096, false, false},
                    limit_case{"BelowFirstChunkOverOlder", 1000 * 48, 4096, true, false},
                    limit_case{"OneByteShort", 1000 * 48 + 7, 1000 * 36 - 1, true, false},
                    limit_case{"InLaterChunk", 2 * chunk + 480, chunk, false, false},
                    limit_case{"ExactlyTheOutput", 1000 * 48, 1000 * 36, true, true}),
    [](const auto& info) { return info.param.name; });

// --- Permissions --------------------------------------------------------------------------

// Permissions bind root only through another user: the tool then runs as nobody, from a copy
// that user may run.
const std::string& tool_for_anyone() {
    static test::scratch_dir bin;
    static const std::string path = [] {
        const std::string p = bin / "vokpak";
        test::fs::copy_file(VOKPAK_TOOL, p);
        test::fs::permissions(bin.path(), test::fs::perms(0755));
        test::fs::permissions(p, test::fs::perms(0755));
        return p;
    }();
    return path;
}

void become_unprivileged() {
    if (::geteuid() != 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(125);
}

struct permission_case {
    const char* name;
    bool older;
    unsigned dir_mode, input_mode;
    const char* message;
};

class Permission : public testing::TestWithParam<permission_case> {};

TEST_P(Permission, RefusedAccessFailsAndLeavesNothing) {
    const auto& c = GetParam();
    test::scratch_dir dir;
    const auto names_after = prepare(dir, 100 * 48, c.older);
    if (c.older) test::fs::permissions(dir / "x.zvk", test::fs::perms(0666));
    test::fs::permissions(dir / "x.obj", test::fs::perms(c.input_mode));
    test::fs::permissions(dir.path(), test::fs::perms(c.dir_mode));
    const auto before = snapshot(dir);
    if (::geteuid() != 0 &&
        ((c.dir_mode & 0200) == 0 ? ::access(dir.path().c_str(), W_OK) == 0
                                  : ::access((dir / "x.obj").c_str(), R_OK) == 0))
        GTEST_SKIP() << "this user passes permission checks";

    const auto r = test::run_to_end(
        {{tool_for_anyone(), "x.obj"}, dir.path().string(), "", -1, {}, become_unprivileged});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\n");
    EXPECT_EQ(r.err, std::string(c.message) + "\n");
    test::fs::permissions(dir.path(), test::fs::perms(0700));
    expect_unchanged(dir, before, names_after);
}

INSTANTIATE_TEST_SUITE_P(Cases, Permission,
                         testing::Values(permission_case{"DirectoryRefusesNewFiles", false, 0555,
                                                         0644, "vokpak: x.zvk: Permission denied"},
                                         permission_case{
                                             "DirectoryRefusesNewFilesOlderOutputWritable", true,
                                             0555, 0644, "vokpak: x.zvk: Permission denied"},
                                         permission_case{"InputNotReadable", false, 0777, 0200,
                                                         "vokpak: x.obj: Permission denied"},
                                         permission_case{"InputNotReadableOlderOutput", true, 0777,
                                                         0200, "vokpak: x.obj: Permission denied"}),
                         [](const auto& info) { return info.param.name; });

// --- Signals ----------------------------------------------------------------------------------

template <class Condition>
bool wait_until(Condition done, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Whether `pid` has a handler for (field "SigCgt") or ignores ("SigIgn") signal `sig`.
bool signal_in(pid_t pid, const std::string& field, int sig) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return (std::stoull(line.substr(field.size() + 1), nullptr, 16) >> (sig - 1)) & 1;
    }
    return false;
}

// The tool's temporary file for "x.zvk", if one exists.
std::optional<std::string> temporary_file(const test::scratch_dir& dir) {
    for (const auto& name : dir.names()) {
        if (name.rfind(".x.zvk.", 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0)
            return dir / name;
    }
    return std::nullopt;
}

struct signal_case {
    const char* name;
    int sig;
    bool fifo;  // blocked on a pipe that stays open, else in the middle of a large file
};

class Signal : public testing::TestWithParam<signal_case> {};

// The signal removes the temporary file and ends the tool as it would have without a handler.
TEST_P(Signal, EndsTheRunByThatSignalLeavingNothing) {
    const auto& c = GetParam();
    test::scratch_dir dir;
    test::write_file(dir / "x.zvk", older_output);
    // Taken before the input exists: a large input's bytes are compared through its status.
    const auto before = snapshot(dir);
    const std::vector<std::string> names_after = {"x.obj", "x.zvk"};
    int writer = -1;
    struct stat in_before {};
    if (c.fifo) {
        ASSERT_EQ(::mkfifo((dir / "x.obj").c_str(), 0644), 0);
    } else {
        // Sparse, so that packing all of it takes seconds but costs no disk.
        const int fd = ::open((dir / "x.obj").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::ftruncate(fd, off_t{8} << 30), 0);
        ::close(fd);
        ASSERT_EQ(::stat((dir / "x.obj").c_str(), &in_before), 0);
    }

    test::process tool({{VOKPAK_TOOL, "x.obj"}, dir.path().string(), "", -1, {}, {}});
    if (c.fifo) {
        writer = test::open_fifo_writer(dir / "x.obj");
        ASSERT_GE(writer, 0);
        const bytes part = test::random_bytes(480, 3);
        ASSERT_EQ(::write(writer, part.data(), part.size()), 480);
    }
    // Once the handler is in place and the temporary file is being written.
    ASSERT_TRUE(wait_until([&] {
        if (!signal_in(tool.pid(), "SigCgt", c.sig)) return false;
        const auto temp = temporary_file(dir);
        if (!temp) return false;
        if (c.fifo) return true;
        struct stat st {};
        return ::stat(temp->c_str(), &st) == 0 && st.st_size > 0;
    }));
    ASSERT_EQ(::kill(tool.pid(), c.sig), 0);
    const auto r = tool.wait(20s);
    if (writer >= 0) ::close(writer);

    EXPECT_EQ(r.status, 128 + c.sig);
    EXPECT_EQ(r.err, "");
    expect_unchanged(dir, before, names_after);
    if (!c.fifo) {
        struct stat in_after {};
        ASSERT_EQ(::stat((dir / "x.obj").c_str(), &in_after), 0);
        EXPECT_EQ(in_after.st_size, in_before.st_size);
        EXPECT_EQ(in_after.st_blocks, in_before.st_blocks);
        EXPECT_EQ(in_after.st_mtim.tv_nsec, in_before.st_mtim.tv_nsec);
        EXPECT_EQ(in_after.st_ctim.tv_sec, in_before.st_ctim.tv_sec);
        EXPECT_EQ(in_after.st_ctim.tv_nsec, in_before.st_ctim.tv_nsec);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Signal,
                         testing::Values(signal_case{"InterruptInLargeFile", SIGINT, false},
                                         signal_case{"TerminateInLargeFile", SIGTERM, false},
                                         signal_case{"HangupInLargeFile", SIGHUP, false},
                                         signal_case{"InterruptOnPipe", SIGINT, true},
                                         signal_case{"TerminateOnPipe", SIGTERM, true},
                                         signal_case{"HangupOnPipe", SIGHUP, true}),
                         [](const auto& info) { return info.param.name; });

class IgnoredSignal : public testing::TestWithParam<int> {};

// A signal the parent set to be ignored stays ignored: the run completes.
TEST_P(IgnoredSignal, StaysIgnoredAndTheRunCompletes) {
    const int sig = GetParam();
    test::scratch_dir dir;
    ASSERT_EQ(::mkfifo((dir / "x.obj").c_str(), 0644), 0);
    test::write_file(dir / "x.zvk", older_output);
    const bytes input = test::random_bytes(960, 5);

    test::process tool({{VOKPAK_TOOL, "x.obj"}, dir.path().string(), "", -1, {}, [sig] {
                            ::signal(sig, SIG_IGN);
                        }});
    const int writer = test::open_fifo_writer(dir / "x.obj");
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, input.data(), 480), 480);
    // Blocked in a read of the pipe, with its temporary file made.
    ASSERT_TRUE(wait_until([&] {
        int unread = -1;
        return temporary_file(dir) && ::ioctl(writer, FIONREAD, &unread) == 0 && unread == 0;
    }));
    EXPECT_TRUE(signal_in(tool.pid(), "SigIgn", sig));
    ASSERT_EQ(::kill(tool.pid(), sig), 0);
    ASSERT_EQ(::write(writer, input.data() + 480, 480), 480);
    ::close(writer);
    const auto r = tool.wait(20s);

    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "Bytes Read    = 960\nBytes Written = 720\nCompressed by: 25%\n\n");
    EXPECT_EQ(r.err, "");
    test::scratch_dir ref;
    EXPECT_EQ(test::read_file(dir / "x.zvk"), test::reference_pack(input, ref));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"x.obj", "x.zvk"}));
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

struct creation_case {
    const char* name;
    int sig;
    bool unpacker;  // vokunpak x.zvk y.obj, else vokpak x.obj over an older x.zvk
};

class SignalAtCreation : public testing::TestWithParam<creation_case> {};

// A signal that arrives the moment the temporary file exists, before anything else runs (strace
// sends it as the creating call returns), still finds the file removed.
TEST_P(SignalAtCreation, LeavesNoTemporaryFile) {
    const auto& c = GetParam();
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace and inject here";
    auto setup = [&c](const test::scratch_dir& d) {
        if (!c.unpacker) return prepare(d, 4800, true);
        test::write_file(d / "x.zvk", test::random_bytes(3600, 5));
        return std::vector<std::string>{"x.zvk"};
    };
    const std::vector<std::string> tool =
        c.unpacker ? std::vector<std::string>{VOKUNPAK_TOOL, "x.zvk", "y.obj"}
                   : std::vector<std::string>{VOKPAK_TOOL, "x.obj"};
    const std::string temp = c.unpacker ? "/.y.obj." : "/.x.zvk.";
    test::scratch_dir dir;
    const auto names_after = setup(dir);
    const auto before = snapshot(dir);
    test::scratch_dir copy;
    setup(copy);
    const auto calls = traced(copy, "openat", "", false, tool).calls;
    std::size_t n = 0;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].find(temp) != std::string::npos) n = i + 1;
    ASSERT_GT(n, 0u);

    const auto run = traced(
        dir, "openat", std::string("signal=") + sigabbrev_np(c.sig) + ":when=" + std::to_string(n),
        false, tool);
    ASSERT_GE(run.calls.size(), n);
    EXPECT_NE(run.calls[n - 1].find(temp), std::string::npos) << run.calls[n - 1];
    EXPECT_EQ(run.result.status, 128 + c.sig);
    expect_unchanged(dir, before, names_after);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtCreation,
                         testing::Values(creation_case{"PackINT", SIGINT, false},
                                         creation_case{"PackTERM", SIGTERM, false},
                                         creation_case{"PackHUP", SIGHUP, false},
                                         creation_case{"UnpackINT", SIGINT, true},
                                         creation_case{"UnpackTERM", SIGTERM, true},
                                         creation_case{"UnpackHUP", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- An output that is the input, and inputs that are not plain files -----------------------

struct refusal_case {
    const char* name;
    std::function<void(const test::scratch_dir&)> setup;
    const char* argument;
    std::string message;
    std::vector<std::string> names_after;
};

class Refusal : public testing::TestWithParam<refusal_case> {};

TEST_P(Refusal, RefusesAndLeavesEveryFileAlone) {
    const auto& c = GetParam();
    test::scratch_dir dir;
    c.setup(dir);
    const auto before = snapshot(dir);
    const auto r =
        test::run_to_end({{VOKPAK_TOOL, c.argument}, dir.path().string(), "", -1, {}, {}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "\n");
    EXPECT_EQ(r.err, c.message + "\n");
    expect_unchanged(dir, before, c.names_after);
}

void packed_input(const test::scratch_dir& d) {
    test::write_file(d / "x.zvk", test::random_bytes(96, 8));
}

const char* const itself = ": is the input file itself; not overwritten";

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    testing::Values(
        refusal_case{
            "SameName", packed_input, "x.zvk", std::string("vokpak: x.zvk") + itself, {"x.zvk"}},
        refusal_case{"SameNameFromDotSlash",
                     packed_input,
                     "./x.zvk",
                     std::string("vokpak: ./x.zvk") + itself,
                     {"x.zvk"}},
        refusal_case{"OutputIsHardLinkOfInput",
                     [](const auto& d) {
                         test::write_file(d / "x.obj", test::random_bytes(96, 8));
                         test::fs::create_hard_link(d / "x.obj", d / "x.zvk");
                     },
                     "x.obj",
                     std::string("vokpak: x.zvk") + itself,
                     {"x.obj", "x.zvk"}},
        refusal_case{"OutputIsSymbolicLinkToInput",
                     [](const auto& d) {
                         test::write_file(d / "x.obj", test::random_bytes(96, 8));
                         test::fs::create_symlink("x.obj", d / "x.zvk");
                     },
                     "x.obj",
                     std::string("vokpak: x.zvk") + itself,
                     {"x.obj", "x.zvk"}},
        refusal_case{"InputIsSymbolicLinkToOutput",
                     [](const auto& d) {
                         packed_input(d);
                         test::fs::create_symlink("x.zvk", d / "x.obj");
                     },
                     "x.obj",
                     std::string("vokpak: x.zvk") + itself,
                     {"x.obj", "x.zvk"}},
        refusal_case{"DirectoryInput",
                     [](const auto& d) { test::fs::create_directory(d / "x.obj"); },
                     "x.obj",
                     "vokpak: x.obj: Is a directory",
                     {"x.obj"}}),
    [](const auto& info) { return info.param.name; });

// A pipe that ends normally is packed like a file.
TEST(FifoInput, IsPackedLikeAFile) {
    test::scratch_dir dir;
    ASSERT_EQ(::mkfifo((dir / "x.obj").c_str(), 0644), 0);
    const bytes input = test::random_bytes(485, 6);
    test::process tool({{VOKPAK_TOOL, "x.obj"}, dir.path().string(), "", -1, {}, {}});
    const int writer = test::open_fifo_writer(dir / "x.obj");
    ASSERT_GE(writer, 0);
    for (std::size_t i = 0; i < input.size(); i += 100)
        ASSERT_GT(::write(writer, input.data() + i, std::min<std::size_t>(100, input.size() - i)),
                  0);
    ::close(writer);
    const auto r = tool.wait(20s);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, banner + "Bytes Read    = 484\nBytes Written = 363\nCompressed by: 25%\n\n");
    EXPECT_EQ(r.err,
              "vokpak: x.obj: warning: 5 bytes after the last whole 48-byte record not packed\n");
    test::scratch_dir ref;
    EXPECT_EQ(test::read_file(dir / "x.zvk"), test::reference_pack(input, ref));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"x.obj", "x.zvk"}));
}

// --- Standard output ------------------------------------------------------------------------

struct stdout_case {
    const char* name;
    bool closed_pipe;  // else /dev/full
    const char* message;
};

class UnwritableStdout : public testing::TestWithParam<stdout_case> {};

TEST_P(UnwritableStdout, IsReportedAndThePackedFileIsComplete) {
    const auto& c = GetParam();
    test::scratch_dir dir;
    prepare(dir, 4800, true);
    const bytes input = test::read_file(dir / "x.obj");
    int pipe_fds[2] = {-1, -1};
    if (c.closed_pipe) {
        ASSERT_EQ(::pipe(pipe_fds), 0);
        ::close(pipe_fds[0]);
    }
    const auto r = test::run_to_end({{VOKPAK_TOOL, "x.obj"},
                                     dir.path().string(),
                                     c.closed_pipe ? "" : "/dev/full",
                                     pipe_fds[1],
                                     {},
                                     {}});
    if (c.closed_pipe) ::close(pipe_fds[1]);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(c.message) + "\n");
    test::scratch_dir ref;
    EXPECT_EQ(test::read_file(dir / "x.zvk"), test::reference_pack(input, ref));
    EXPECT_EQ(test::read_file(dir / "x.obj"), input);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"x.obj", "x.zvk"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableStdout,
    testing::Values(stdout_case{"DevFull", false,
                                "vokpak: standard output: No space left on device"},
                    stdout_case{"ClosedPipe", true, "vokpak: standard output: Broken pipe"}),
    [](const auto& info) { return info.param.name; });

// --- Memory --------------------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
constexpr bool address_sanitizer = __has_feature(address_sanitizer);
#else
constexpr bool address_sanitizer = false;
#endif

// Under every address-space limit, from too small to start up to enough to finish, a run either
// completes or fails cleanly: never a temporary or partial file, and once the tool runs, a
// failed allocation is the one line naming the input.
TEST(MemoryLimit, EveryLimitCompletesOrFailsLeavingNothing) {
    if (address_sanitizer) GTEST_SKIP() << "the address sanitizer needs an unlimited address space";
    test::scratch_dir dir;
    prepare(dir, 3'000'000, false);
    const auto before = snapshot(dir);
    bool clean_failure_seen = false;
    // Steps of 128 KiB, or a thirty-second of the limit once that is more.
    for (rlim_t limit = rlim_t{2} << 20; limit <= (rlim_t{1} << 30);
         limit += std::max<rlim_t>(128 << 10, limit / 32)) {
        const auto r =
            test::run_to_end({{VOKPAK_TOOL, "x.obj"}, dir.path().string(), "", -1, {}, [limit] {
                                  const rlimit l{limit, limit};
                                  if (::setrlimit(RLIMIT_AS, &l) != 0) ::_exit(125);
                              }});
        SCOPED_TRACE("address space limit " + std::to_string(limit) + ", status " +
                     std::to_string(r.status) + ", stderr: " + r.err);
        if (r.status == 0) {
            EXPECT_TRUE(clean_failure_seen) << "no limit made an allocation fail";
            test::scratch_dir ref;
            EXPECT_EQ(test::read_file(dir / "x.zvk"),
                      test::reference_pack(test::read_file(dir / "x.obj"), ref));
            EXPECT_EQ(checksum(dir / "x.obj"), before.at("x.obj"));
            EXPECT_EQ(dir.names(), (std::vector<std::string>{"x.obj", "x.zvk"}));
            return;
        }
        expect_unchanged(dir, before, {"x.obj"});
        if (r.status == 1) {
            EXPECT_EQ(r.err, "vokpak: x.obj: Cannot allocate memory\n");
            EXPECT_EQ(r.out, banner + "\n");
            clean_failure_seen = true;
        } else {
            // Too little to load the libraries (127), for a static tool's C library to set
            // itself up before main (it dies by SIGSEGV having printed nothing), or to allocate
            // even an exception (134).
            EXPECT_TRUE(r.status == 127 || r.status == 128 + SIGABRT ||
                        (r.status == 128 + SIGSEGV && r.out.empty()));
        }
        if (HasFailure()) return;
    }
    ADD_FAILURE() << "no limit up to 1 GiB let the run complete";
}

}  // namespace
