// The tool as a real process under real faults: full disks and file-size limits, write, close,
// sync and read errors injected into its system calls, permissions refused, signals in the
// middle of a run, SIGKILL at every call after the temporary file is made and at random
// moments, an output that is the input, and standard output that cannot be written. After every
// case the input is unchanged, an older output is exactly as it was or wholly replaced, and the
// directory holds exactly the files it should: never a temporary file, but where a window that
// stays is stated.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "process.hpp"
#include "support.hpp"
#include "temp_files.hpp"
#include "vokpak/file_engine.hpp"

namespace {

using test::banner;
using test::bytes;
using test::PrintTo;
using namespace std::chrono_literals;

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

// Whether the tool and these tests are built with the address sanitizer, whose runtime makes
// system calls of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
constexpr bool address_sanitizer = __has_feature(address_sanitizer);
#else
constexpr bool address_sanitizer = false;
#endif

// --- Injected system call errors ------------------------------------------------------------

struct traced_run {
    test::run_result result;
    std::vector<std::string> calls;  // the trace lines of the traced calls, in order
};

// The name of the call on a trace line ("PID NAME(ARGS) = RESULT"); empty for a line that shows
// no call (a signal, the end of the process, a call resumed on another line).
std::string call_name(const std::string& line) {
    const auto at = line.find_first_not_of("0123456789 ");
    const auto open = line.find('(', at);
    if (at == std::string::npos || open == std::string::npos) return "";
    const std::string name = line.substr(at, open - at);
    const bool plain = std::all_of(name.begin(), name.end(), [](char ch) {
        return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_';
    });
    return plain ? name : "";
}

// The thread that made a call, as the trace line begins.
std::string thread_of(const std::string& line) {
    return line.substr(0, line.find(' '));
}

// The tool on "x.obj" (or the command `tool`) under strace, tracing the system calls `syscall`
// names (one, several joined by commas, or "all") with each descriptor shown with its path, and
// tampering with the first of them as `inject` says ("error=EIO:when=3", "signal=KILL:when=2").
// With `input_only`, only the calls on x.obj are traced, counted and failed: strace counts the
// calls of each thread apart, and a call that only one thread makes on the file is otherwise
// also made by other threads (the dynamic loader's reads, in a sanitizer build). `before_exec`
// runs in the child before strace starts.
traced_run traced(const test::scratch_dir& dir, const std::string& syscall,
                  const std::string& inject = "", bool input_only = false,
                  const std::vector<std::string>& tool = {VOKPAK_TOOL, "x.obj"},
                  test::temp_mode mode = test::temp_mode::anonymous,
                  const std::function<void()>& before_exec = {}) {
    test::scratch_dir t;
    std::vector<std::string> argv = {"strace", "-f", "-qq",       "-y", "-s",
                                     "4096",   "-o", t / "trace", "-e", "trace=" + syscall};
    if (input_only) argv.insert(argv.end(), {"-P", dir / "x.obj"});
    if (!inject.empty()) {
        const std::string first = syscall.substr(0, syscall.find(','));
        argv.insert(argv.end(), {"-e", "inject=" + first + ":" + inject});
    }
    argv.insert(argv.end(), tool.begin(), tool.end());
    traced_run r;
    r.result = test::run_to_end({.argv = argv,
                                 .cwd = dir.path(),
                                 .env = {sanitizer_env_for_tracing()},
                                 .before_exec = [mode, before_exec] {
                                     if (before_exec) before_exec();
                                     test::prepare_temp_mode(mode);
                                 }});
    const std::string names = "," + syscall + ",";
    std::ifstream f(t / "trace");
    for (std::string line; std::getline(f, line);) {
        const std::string name = call_name(line);
        if (!name.empty() &&
            (syscall == "all" || names.find("," + name + ",") != std::string::npos))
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
    // The call's descriptor is the temporary output ("output"), the output once it has the
    // output name as well ("placed"), or the input.
    const char* file;
    bool older;  // an older output exists
    const char* message;
    // The run fails with the new output in place: an older output it replaced, with data synced
    // before, is not taken away for an error that only the last close reports.
    bool keeps_new_output = false;
};

// The temporary output as strace shows its descriptor: a file without a name shows as
// "DIR/#INODE (deleted)".
std::string temp_needle(test::temp_mode mode) {
    return mode == test::temp_mode::anonymous ? "/#" : std::string("/") + test::temp_name_prefix;
}

class InjectedError : public testing::TestWithParam<std::tuple<injected_case, test::temp_mode>> {};

// The run fails with one line naming the file, prints no statistics, and leaves no trace.
TEST_P(InjectedError, FailsAndLeavesNothing) {
    const auto& c = std::get<0>(GetParam());
    const auto& mode = std::get<1>(GetParam());
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace and inject here";
    const std::string file = c.file;
    const bool input_only = file == "input";
    // A file made without a name shows so to the end; a named one shows its name of the moment.
    auto on_file = [&](const std::string& line) {
        if (input_only) return line.find("/x.obj>") != std::string::npos;
        return line.find(temp_needle(mode)) != std::string::npos ||
               (file == "placed" && line.find("/x.zvk>") != std::string::npos);
    };
    // Three chunks of input, the last short: three writes of the output, four reads.
    const std::size_t size = 2 * chunk + 100 * 48 + 10;

    // A plain traced run on a copy tells which calls touch the file. strace counts the calls
    // of each thread on its own, so they are counted within the one thread that makes them
    // (the runtime of a sanitizer build makes calls of its own on other threads). That runtime
    // may also make a call of its own on that thread now and then (a sanitizer's check of memory
    // through a pipe), which moves the count: a run whose fault missed the file is run again.
    for (int attempt = 1;; ++attempt) {
        test::scratch_dir dir;
        const auto names_after = prepare(dir, size, c.older);
        const auto before = snapshot(dir);
        test::scratch_dir copy;
        prepare(copy, size, c.older);
        const auto calls =
            traced(copy, c.syscall, "", input_only, {VOKPAK_TOOL, "x.obj"}, mode).calls;
        std::string thread;
        for (const auto& line : calls)
            if (on_file(line)) thread = thread_of(line);
        std::vector<std::size_t> calls_on_file;
        std::size_t count = 0;
        for (const auto& line : calls) {
            const bool on = on_file(line);
            if (on) {
                ASSERT_EQ(thread_of(line), thread) << "the file is used on two threads";
            }
            if (thread_of(line) != thread) continue;
            ++count;
            if (on) calls_on_file.push_back(count);
        }
        ASSERT_GE(calls_on_file.size(), c.when == which::middle ? 3u : 1u)
            << "calls: " << calls.size();
        ASSERT_EQ(dir.names(), names_after);
        const std::size_t n = c.when == which::first    ? calls_on_file.front()
                              : c.when == which::middle ? calls_on_file[calls_on_file.size() / 2]
                                                        : calls_on_file.back();

        const auto run =
            traced(dir, c.syscall, std::string("error=") + c.error + ":when=" + std::to_string(n),
                   input_only, {VOKPAK_TOOL, "x.obj"}, mode);
        // The fault hit the intended call, and only that one.
        std::vector<std::string> injected;
        for (const auto& line : run.calls)
            if (line.find("(INJECTED)") != std::string::npos) injected.push_back(line);
        ASSERT_EQ(injected.size(), 1u);
        if (!on_file(injected[0]) && attempt < 3) continue;
        EXPECT_TRUE(on_file(injected[0])) << injected[0];

        const auto& r = run.result;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + "\n");
        EXPECT_EQ(r.err, std::string(c.message) + "\n");
        if (c.keeps_new_output) {
            EXPECT_EQ(dir.names(), names_after);
            test::scratch_dir reference;
            EXPECT_EQ(test::read_file(dir / "x.zvk"),
                      test::reference_pack(test::read_file(dir / "x.obj"), reference));
        } else {
            expect_unchanged(dir, before, names_after);
        }
        return;
    }
}

const char* const no_space = "vokpak: x.zvk: No space left on device";
const char* const output_eio = "vokpak: x.zvk: Input/output error";

const injected_case injected_cases[] = {
    injected_case{"NoSpaceAtFirstWrite", "write", "ENOSPC", which::first, "output", false,
                  no_space},
    injected_case{"NoSpaceAtMiddleWrite", "write", "ENOSPC", which::middle, "output", false,
                  no_space},
    injected_case{"NoSpaceAtLastWrite", "write", "ENOSPC", which::last, "output", false, no_space},
    injected_case{"NoSpaceAtLastWriteOverOlder", "write", "ENOSPC", which::last, "output", true,
                  no_space},
    injected_case{"EioAtFirstWriteOverOlder", "write", "EIO", which::first, "output", true,
                  output_eio},
    injected_case{"EioAtMiddleWrite", "write", "EIO", which::middle, "output", false, output_eio},
    injected_case{"EioAtLastWrite", "write", "EIO", which::last, "output", false, output_eio},
    // The first close is that of a copy of the descriptor, which has a late write error
    // reported before the file takes the output name; the last one comes after, and a late
    // error there takes the output away again.
    injected_case{"EioAtClose", "close", "EIO", which::first, "output", false, output_eio},
    injected_case{"EioAtCloseOverOlder", "close", "EIO", which::first, "output", true, output_eio},
    injected_case{"NoSpaceAtCloseOverOlder", "close", "ENOSPC", which::first, "output", true,
                  no_space},
    injected_case{"EioAtLastClose", "close", "EIO", which::last, "placed", false, output_eio},
    injected_case{"EioAtLastCloseOverOlder", "close", "EIO", which::last, "placed", true,
                  output_eio, true},
    injected_case{"EioAtSyncOverOlder", "fsync", "EIO", which::last, "output", true, output_eio},
    injected_case{"EioAtFirstRead", "read", "EIO", which::first, "input", false,
                  "vokpak: x.obj: Input/output error"},
    injected_case{"EioAtMiddleRead", "read", "EIO", which::middle, "input", true,
                  "vokpak: x.obj: Input/output error"}};

const auto both_modes = testing::Values(test::temp_mode::anonymous, test::temp_mode::named);

INSTANTIATE_TEST_SUITE_P(Faults, InjectedError,
                         testing::Combine(testing::ValuesIn(injected_cases), both_modes),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    test::temp_mode_name(std::get<1>(info.param));
                         });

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

    const auto r = test::run_to_end({.argv = {VOKPAK_TOOL, "x.obj"}, .cwd = disk});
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
    const auto r = test::run_to_end(
        {.argv = {VOKPAK_TOOL, "x.obj"}, .cwd = dir.path(), .before_exec = [limit] {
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

// The same of vokunpak.
const std::string& unpacker_for_anyone() {
    static const std::string path = [] {
        const std::string p = test::fs::path(tool_for_anyone()).parent_path() / "vokunpak";
        test::fs::copy_file(VOKUNPAK_TOOL, p);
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

    const auto r = test::run_to_end({.argv = {tool_for_anyone(), "x.obj"},
                                     .cwd = dir.path(),
                                     .before_exec = become_unprivileged});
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

// --- What the output's name held before ---------------------------------------------------

struct older_case {
    const char* name;
    // Makes what x.zvk holds; may name other files that must stay as they are.
    std::function<void(const test::scratch_dir&)> setup;
    // Who runs the tool: this user; nobody, which only root can arrange; nobody when the suite
    // runs as root and this user otherwise; or root only.
    enum who { self, nobody, nobody_or_self, root } runs;
    bool replaced;  // the run packs into x.zvk; else it fails and leaves every file alone
    unsigned mode;  // of x.zvk afterwards, when replaced
    std::vector<std::string> names_after;
    unsigned dir_mode = 0777;                  // of the directory, when nobody runs the tool
    const char* reason = "Permission denied";  // of a refusal
};

// Every regular file under `dir` (not through links) and its checksum, by its path in `dir`.
std::map<std::string, std::uint64_t> every_file(const test::scratch_dir& dir) {
    std::map<std::string, std::uint64_t> files;
    for (const auto& e : test::fs::recursive_directory_iterator(dir.path()))
        if (e.is_regular_file() && !e.is_symlink())
            files[test::fs::relative(e.path(), dir.path()).string()] = checksum(e.path());
    return files;
}

class OlderOutput : public testing::TestWithParam<older_case> {};

// A link at the output name is replaced by a new file, its target left alone; a regular file is
// replaced only where opening it for writing would have been allowed, keeping its mode.
TEST_P(OlderOutput, IsReplacedAsOpeningItWouldAllow) {
    const auto& c = GetParam();
    const bool root = ::geteuid() == 0;
    if (c.runs == older_case::nobody && !root) GTEST_SKIP() << "only root can run as nobody";
    if (c.runs == older_case::root && !root) GTEST_SKIP() << "a case for root";
    const bool as_nobody =
        root && (c.runs == older_case::nobody || c.runs == older_case::nobody_or_self);
    test::scratch_dir dir;
    test::write_file(dir / "x.obj", test::random_bytes(4800, 12));
    c.setup(dir);
    if (as_nobody || c.dir_mode != 0777)
        test::fs::permissions(dir.path(), test::fs::perms(c.dir_mode));
    std::map<std::string, test::fs::file_status> statuses;
    for (const auto& name : dir.names()) statuses[name] = test::fs::symlink_status(dir / name);
    const auto before = snapshot(dir);
    auto others_before = every_file(dir);
    others_before.erase("x.zvk");

    const auto r = test::run_to_end({.argv = {as_nobody ? tool_for_anyone() : VOKPAK_TOOL, "x.obj"},
                                     .cwd = dir.path(),
                                     .before_exec = [as_nobody] {
                                         ::umask(022);
                                         if (as_nobody) become_unprivileged();
                                     }});
    EXPECT_EQ(dir.names(), c.names_after);
    if (c.replaced) {
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const auto st = test::fs::symlink_status(dir / "x.zvk");
        EXPECT_EQ(st.type(), test::fs::file_type::regular);
        EXPECT_EQ(static_cast<unsigned>(st.permissions()), c.mode);
        test::scratch_dir ref;
        EXPECT_EQ(test::read_file(dir / "x.zvk"),
                  test::reference_pack(test::read_file(dir / "x.obj"), ref));
        // Every other file, a link's target among them, is as it was.
        auto others = every_file(dir);
        others.erase("x.zvk");
        EXPECT_EQ(others, others_before);
        for (const auto& [name, sum] : before) {
            if (name == "x.zvk") continue;
            EXPECT_EQ(checksum(dir / name), sum) << name;
            EXPECT_EQ(test::fs::symlink_status(dir / name).permissions(),
                      statuses[name].permissions())
                << name;
        }
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, banner + "\n");
        EXPECT_EQ(r.err, std::string("vokpak: x.zvk: ") + c.reason + "\n");
        expect_unchanged(dir, before, c.names_after);
        EXPECT_EQ(test::fs::symlink_status(dir / "x.zvk").permissions(),
                  statuses["x.zvk"].permissions());
    }
}

// An older x.zvk with `mode`, owned by nobody when `nobodys` and the suite runs as root.
void older_with_mode(const test::scratch_dir& d, unsigned mode, bool nobodys) {
    test::write_file(d / "x.zvk", older_output);
    if (nobodys && ::geteuid() == 0 && ::chown((d / "x.zvk").c_str(), 65534, 65534) != 0)
        std::abort();
    test::fs::permissions(d / "x.zvk", test::fs::perms(mode));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OlderOutput,
    testing::Values(
        older_case{"LinkToAFileOfAnyModeGetsANewFilesMode",
                   [](const auto& d) {
                       test::write_file(d / "target", older_output);
                       test::fs::permissions(d / "target", test::fs::perms(0666));
                       test::fs::create_symlink("target", d / "x.zvk");
                   },
                   older_case::self,
                   true,
                   0644,
                   {"target", "x.obj", "x.zvk"}},
        older_case{"LinkToDevNullGetsANewFilesMode",
                   [](const auto& d) { test::fs::create_symlink("/dev/null", d / "x.zvk"); },
                   older_case::self,
                   true,
                   0644,
                   {"x.obj", "x.zvk"}},
        older_case{"RegularFileKeepsItsMode",
                   [](const auto& d) { older_with_mode(d, 0640, false); },
                   older_case::self,
                   true,
                   0640,
                   {"x.obj", "x.zvk"}},
        older_case{"WriteProtectedByItsOwnerIsRefused",
                   [](const auto& d) { older_with_mode(d, 0444, true); },
                   older_case::nobody_or_self,
                   false,
                   0,
                   {"x.obj", "x.zvk"}},
        older_case{"NotWritableByTheUserIsRefused",
                   [](const auto& d) { older_with_mode(d, 0644, false); },
                   older_case::nobody,
                   false,
                   0,
                   {"x.obj", "x.zvk"}},
        older_case{"WriteProtectedIsReplacedByRootKeepingItsMode",
                   [](const auto& d) { older_with_mode(d, 0444, false); },
                   older_case::root,
                   true,
                   0444,
                   {"x.obj", "x.zvk"}},
        // The link goes; the directory and what it holds stay as they were.
        older_case{"LinkToADirectoryIsReplaced",
                   [](const auto& d) {
                       test::fs::create_directory(d / "target");
                       test::write_file(d / "target/inner", older_output);
                       test::fs::create_symlink("target", d / "x.zvk");
                   },
                   older_case::self,
                   true,
                   0644,
                   {"target", "x.obj", "x.zvk"}},
        // A sticky directory lets only the owner of a file, or of the directory,
        // remove it or rename another over it.
        older_case{"AnothersInAStickyDirectoryIsRefused",
                   [](const auto& d) { older_with_mode(d, 0666, false); },
                   older_case::nobody,
                   false,
                   0,
                   {"x.obj", "x.zvk"},
                   01777,
                   "Operation not permitted"},
        older_case{"AnothersLinkInAStickyDirectoryIsRefused",
                   [](const auto& d) { test::fs::create_symlink("elsewhere", d / "x.zvk"); },
                   older_case::nobody,
                   false,
                   0,
                   {"x.obj", "x.zvk"},
                   01777,
                   "Operation not permitted"},
        // Root's file, writable by anyone, replaced by nobody: the new file is nobody's, in
        // nobody's group, whose bits are no wider than a new file's (0644 under umask 022).
        older_case{"AnothersOfAGroupTheUserIsNotInGetsNoWiderGroupBits",
                   [](const auto& d) { older_with_mode(d, 0666, false); },
                   older_case::nobody,
                   true,
                   0646,
                   {"x.obj", "x.zvk"}},
        // In a world-writable sticky directory, a file or link that is neither the caller's
        // nor the directory's owner's is nobody's to hand over, root's data included.
        older_case{"PlantedInAStickyDirectoryIsRefusedToRoot",
                   [](const auto& d) { older_with_mode(d, 0666, true); },
                   older_case::root,
                   false,
                   0,
                   {"x.obj", "x.zvk"},
                   01777},
        older_case{"PlantedLinkInAStickyDirectoryIsRefusedToRoot",
                   [](const auto& d) {
                       test::fs::create_symlink("elsewhere", d / "x.zvk");
                       if (::lchown((d / "x.zvk").c_str(), 65534, 65534) != 0) std::abort();
                   },
                   older_case::root,
                   false,
                   0,
                   {"x.obj", "x.zvk"},
                   01777},
        older_case{"PlantedFifoInAStickyDirectoryIsRefusedToRoot",
                   [](const auto& d) {
                       if (::mkfifo((d / "x.zvk").c_str(), 0666) != 0 ||
                           ::chown((d / "x.zvk").c_str(), 65534, 65534) != 0)
                           std::abort();
                   },
                   older_case::root,
                   false,
                   0,
                   {"x.obj", "x.zvk"},
                   01777},
        // The directory's owner's file is not planted there: it is replaced, keeping its owner's
        // bits.
        older_case{"DirectoryOwnersInAStickyDirectoryIsReplacedByRoot",
                   [](const auto& d) {
                       older_with_mode(d, 0640, true);
                       if (::chown(d.path().c_str(), 65534, 65534) != 0) std::abort();
                   },
                   older_case::root,
                   true,
                   0640,
                   {"x.obj", "x.zvk"},
                   01777},
        older_case{"OwnInAStickyDirectoryIsReplaced",
                   [](const auto& d) { older_with_mode(d, 0640, true); },
                   older_case::nobody,
                   true,
                   0640,
                   {"x.obj", "x.zvk"},
                   01777}),
    [](const auto& info) { return info.param.name; });

// What the final rename would refuse is refused before anything is made: the engine's events
// hear of no temporary file.
TEST(StickyDirectory, AnothersOlderOutputIsRefusedBeforeAnythingIsMade) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can run as nobody";
    test::scratch_dir dir;
    test::write_file(dir / "x.obj", test::random_bytes(4800, 12));
    older_with_mode(dir, 0666, false);
    test::fs::permissions(dir / "x.obj", test::fs::perms(0644));
    test::fs::permissions(dir.path(), test::fs::perms(01777));
    const pid_t pid = ::fork();
    if (pid == 0) {
        become_unprivileged();
        test::recording_events events;
        const auto r = vokpak::pack_file_to(dir / "x.obj", dir / "x.zvk", &events);
        ::_exit(r.status != vokpak::file_status::output_failed ? 10
                : r.error != EPERM                             ? 11
                : !events.log.empty()                          ? 12
                                                               : 0);
    }
    EXPECT_EQ(test::wait_for_exit(pid), 0);
    EXPECT_EQ(test::read_file(dir / "x.zvk"), older_output);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"x.obj", "x.zvk"}));
}

// --- What the output's name holds that is no regular file, and names that change -----------

// Waits until the pipe whose writing end is `fd` holds nothing: its reader took every byte.
bool read_to_the_last_byte(int fd) {
    for (int waited_ms = 0; waited_ms < 60'000; ++waited_ms) {
        int unread = 0;
        if (::ioctl(fd, FIONREAD, &unread) != 0) return false;
        if (unread == 0) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// Every byte a pipe's reading end `fd` holds now, without waiting.
bytes drain(int fd) {
    bytes got;
    std::uint8_t buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.insert(got.end(), buf, buf + n);
    return got;
}

struct stream_case {
    const char* name;
    bool unpacker;   // vokunpak x.zvk y.obj, else vokpak x.obj
    bool fifo;       // a FIFO at the output name, else a copy of the null device
    bool as_nobody;  // the tool runs as nobody (root only), else as this user
};

class StreamOutput : public testing::TestWithParam<stream_case> {};

// A character device or a FIFO at the output name is written into, as the output of any
// program is: it stays what it was, gets every byte, and no temporary file is made beside it.
TEST_P(StreamOutput, IsWrittenIntoAndStays) {
    const auto& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "only root makes device nodes and runs as nobody";
    test::scratch_dir dir;
    const bytes records = test::random_bytes(4800, 21);
    test::scratch_dir ref;
    const bytes packed = test::reference_pack(records, ref);
    test::write_file(dir / "x.obj", records);
    if (c.unpacker) test::write_file(dir / "x.zvk", packed);
    const std::string output = dir / (c.unpacker ? "y.obj" : "x.zvk");
    const dev_t null_device = makedev(1, 3);
    ASSERT_EQ(c.fifo ? ::mkfifo(output.c_str(), 0666)
                     : ::mknod(output.c_str(), S_IFCHR | 0666, null_device),
              0);
    ASSERT_EQ(::chmod(output.c_str(), 0666), 0);
    test::fs::permissions(dir.path(), test::fs::perms(0777));
    // Open before the run, so that the tool's open for writing finds its reader.
    const int reader = c.fifo ? ::open(output.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const std::string tool = c.unpacker ? VOKUNPAK_TOOL : VOKPAK_TOOL;
    const auto names = dir.names();

    std::vector<std::string> argv = {c.as_nobody ? tool_for_anyone() : VOKPAK_TOOL, "x.obj"};
    if (c.unpacker) argv = {c.as_nobody ? unpacker_for_anyone() : tool, "x.zvk", "y.obj"};
    const auto r = test::run_to_end({.argv = argv, .cwd = dir.path(), .before_exec = [&c] {
                                         if (c.as_nobody) become_unprivileged();
                                     }});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    if (!c.unpacker) {
        EXPECT_EQ(r.out,
                  banner + "Bytes Read    = 4800\nBytes Written = 3600\nCompressed by: 25%\n\n");
    }
    struct stat st {};
    ASSERT_EQ(::lstat(output.c_str(), &st), 0);
    EXPECT_TRUE(c.fifo ? S_ISFIFO(st.st_mode) : S_ISCHR(st.st_mode) && st.st_rdev == null_device);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_EQ(st.st_uid, 0u);
    if (c.fifo) {
        EXPECT_EQ(drain(reader), c.unpacker ? test::kept_halves(records) : packed);
        ::close(reader);
    }
    EXPECT_EQ(dir.names(), names);
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamOutput,
                         testing::Values(stream_case{"PackIntoDevice", false, false, false},
                                         stream_case{"PackIntoFifo", false, true, false},
                                         stream_case{"UnpackIntoDevice", true, false, false},
                                         stream_case{"UnpackIntoFifo", true, true, false},
                                         stream_case{"PackIntoDeviceAsNobody", false, false, true},
                                         stream_case{"UnpackIntoFifoAsNobody", true, true, true}),
                         [](const auto& info) { return info.param.name; });

struct unusable_case {
    const char* name;
    std::function<void(const std::string&)> make;  // the node at the output name
    int error;
    test::fs::file_type type;
    bool needs_root = false;
};

class UnusableNode : public testing::TestWithParam<unusable_case> {};

// A block device, a socket or a directory at the output name is refused with the system's
// reason before anything is read or made, and stays.
TEST_P(UnusableNode, IsRefusedBeforeAnythingIsRead) {
    const auto& c = GetParam();
    if (c.needs_root && ::geteuid() != 0) GTEST_SKIP() << "only root makes device nodes";
    test::scratch_dir dir;
    test::write_file(dir / "x.obj", test::random_bytes(4800, 22));
    c.make(dir / "x.zvk");
    test::recording_events events;
    const auto r = vokpak::pack_file_to(dir / "x.obj", dir / "x.zvk", &events);
    EXPECT_EQ(r.status, vokpak::file_status::output_failed);
    EXPECT_EQ(r.error, c.error) << std::strerror(r.error);
    EXPECT_EQ(r.bytes_read, 0u);
    EXPECT_EQ(r.bytes_written, 0u);
    EXPECT_EQ(events.log, std::vector<std::string>{});
    EXPECT_EQ(test::fs::symlink_status(dir / "x.zvk").type(), c.type);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"x.obj", "x.zvk"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableNode,
    testing::Values(unusable_case{"BlockDevice",
                                  [](const std::string& p) {
                                      if (::mknod(p.c_str(), S_IFBLK | 0666, makedev(7, 200)) != 0)
                                          std::abort();
                                  },
                                  EOPNOTSUPP, test::fs::file_type::block, true},
                    unusable_case{"Socket",
                                  [](const std::string& p) {
                                      const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                                      sockaddr_un a{};
                                      a.sun_family = AF_UNIX;
                                      std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
                                      if (s < 0 ||
                                          ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
                                          std::abort();
                                      ::close(s);
                                  },
                                  ENXIO, test::fs::file_type::socket},
                    unusable_case{"Directory",
                                  [](const std::string& p) { test::fs::create_directory(p); },
                                  EISDIR, test::fs::file_type::directory}),
    [](const auto& info) { return info.param.name; });

// A name the system can never give a file fails at once: a run into it does not read a 2 GiB
// input first (sparse, so that the test writes nothing).
TEST(UnnameableOutput, FailsBeforeTheInputIsRead) {
    test::scratch_dir dir;
    { std::ofstream(dir / "x.obj"); }
    test::fs::resize_file(dir / "x.obj", std::uint64_t{2} << 30);
    const auto r = vokpak::pack_file_to(dir / "x.obj", dir / std::string(256, 'a'));
    EXPECT_EQ(r.status, vokpak::file_status::output_failed);
    EXPECT_EQ(r.error, ENAMETOOLONG);
    EXPECT_EQ(r.bytes_read, 0u);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"x.obj"});
}

// Only "no such file" is nothing at the output name: a look at it that fails otherwise fails
// the run there, with that reason, before the input is read.
struct failed_look_case {
    const char* name;
    bool older;         // an older output is at the name
    std::size_t look;   // which look at the name fails: the name itself (1), what it reaches (2)
    bool link = false;  // the older output is a link to a file beside it, "y.zvk"
};

class FailedLook : public testing::TestWithParam<failed_look_case> {};

// Each look at the output's name that fails for another reason than nothing there fails the
// run before the input is read, an older output left as it is.
TEST_P(FailedLook, FailsBeforeReading) {
    const auto& c = GetParam();
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace and inject here";
    // Only a link at the name reaches anything but itself.
    auto prepare_with_link = [&c](const test::scratch_dir& d) {
        auto names = prepare(d, 4800, c.older);
        if (c.link) {
            test::fs::rename(d / "x.zvk", d / "y.zvk");
            test::fs::create_symlink("y.zvk", d / "x.zvk");
            names.push_back("y.zvk");
        }
        return names;
    };
    test::scratch_dir dir;
    const auto names_after = prepare_with_link(dir);
    // A plain run tells which of the calls look at the output's name.
    test::scratch_dir copy;
    prepare_with_link(copy);
    const auto plain = traced(copy, "newfstatat,read");
    std::size_t when = 0, looks = 0;
    for (const auto& line : plain.calls) {
        if (call_name(line) != "newfstatat") continue;
        ++when;
        if (line.find("\"x.zvk\"") != std::string::npos && ++looks == c.look) break;
    }
    ASSERT_EQ(looks, c.look);
    const auto t = traced(dir, "newfstatat,read", "error=EIO:when=" + std::to_string(when));
    EXPECT_EQ(t.result.status, 1);
    EXPECT_EQ(t.result.out, banner + "\n");
    EXPECT_EQ(t.result.err, "vokpak: x.zvk: Input/output error\n");
    for (const auto& line : t.calls)
        EXPECT_FALSE(call_name(line) == "read" && line.find("/x.obj>") != std::string::npos)
            << line;
    EXPECT_EQ(dir.names(), names_after);
    if (c.older) {
        EXPECT_EQ(test::read_file(dir / "x.zvk"), older_output);
    }
}

INSTANTIATE_TEST_SUITE_P(UnnameableOutput, FailedLook,
                         testing::Values(failed_look_case{"NothingThere", false, 1},
                                         failed_look_case{"TheOlderOutputItself", true, 1},
                                         failed_look_case{"WhatTheOlderOutputReaches", true, 2,
                                                          true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct appearing_case {
    const char* name;
    bool as_nobody;  // the tool runs as nobody, else as root
    unsigned dir_mode;
    unsigned mode;  // of the file that appears, nobody's
    bool replaced;
    const char* reason = "";  // of a refusal
};

class AppearingOutput : public testing::TestWithParam<appearing_case> {};

// A file that appears at the output name while the run reads is judged as one there at the
// start would be, when it is found: refused and left as it is, or replaced keeping its owner
// and bits. The input is a FIFO fed in two halves, the file made in between.
TEST_P(AppearingOutput, IsHeldToTheRulesOfTheStart) {
    const auto& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "only root plants another user's file";
    test::scratch_dir dir;
    ASSERT_EQ(::mkfifo((dir / "x.obj").c_str(), 0644), 0);
    test::fs::permissions(dir.path(), test::fs::perms(c.dir_mode));
    const bytes input = test::random_bytes(9600, 23);
    test::process tool({.argv = {c.as_nobody ? tool_for_anyone() : VOKPAK_TOOL, "x.obj"},
                        .cwd = dir.path(),
                        .before_exec = [&c] {
                            ::umask(022);
                            if (c.as_nobody) become_unprivileged();
                        }});
    const int writer = test::open_fifo_writer(dir / "x.obj");
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, input.data(), 4800), 4800);
    ASSERT_TRUE(read_to_the_last_byte(writer));
    older_with_mode(dir, c.mode, true);
    ASSERT_EQ(::write(writer, input.data() + 4800, 4800), 4800);
    ::close(writer);
    const auto r = tool.wait(20s);

    struct stat st {};
    ASSERT_EQ(::lstat((dir / "x.zvk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(st.st_uid, 65534u);
    if (c.replaced) {
        EXPECT_EQ(r.status, 0) << r.err;
        test::scratch_dir ref;
        EXPECT_EQ(test::read_file(dir / "x.zvk"), test::reference_pack(input, ref));
    } else {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("vokpak: x.zvk: ") + c.reason + "\n");
        EXPECT_EQ(test::read_file(dir / "x.zvk"), older_output);
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"x.obj", "x.zvk"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AppearingOutput,
    testing::Values(
        appearing_case{"WriteProtectedIsRefused", true, 0777, 0400, false, "Permission denied"},
        appearing_case{"WritableIsReplacedKeepingItsMode", true, 0777, 0640, true},
        appearing_case{"AnothersIsReplacedByRootKeepingItsOwnerAndMode", false, 0777, 0640, true},
        appearing_case{"PlantedInAStickyDirectoryIsRefusedToRoot", false, 01777, 0666, false,
                       "Permission denied"}),
    [](const auto& info) { return info.param.name; });

// A run refused at the end finished no output, and says so: it read and converted everything,
// and wrote nothing.
TEST(AppearingOutput, ARefusedRunReportsNoBytesWritten) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root plants another user's file";
    test::scratch_dir dir;
    ASSERT_EQ(::mkfifo((dir / "x.obj").c_str(), 0644), 0);
    test::fs::permissions(dir.path(), test::fs::perms(01777));
    const bytes input = test::random_bytes(9600, 24);
    std::thread feeder([&] {
        const int writer = test::open_fifo_writer(dir / "x.obj");
        if (writer < 0) return;
        if (::write(writer, input.data(), 4800) == 4800 && read_to_the_last_byte(writer)) {
            older_with_mode(dir, 0666, true);
            (void)::write(writer, input.data() + 4800, 4800);
        }
        ::close(writer);
    });
    const auto r = vokpak::pack_file_to(dir / "x.obj", dir / "x.zvk");
    feeder.join();
    EXPECT_EQ(r.status, vokpak::file_status::output_failed);
    EXPECT_EQ(r.error, EACCES);
    EXPECT_EQ(r.bytes_read, 9600u);
    EXPECT_EQ(r.records, 200u);
    EXPECT_EQ(r.bytes_written, 0u);
    EXPECT_EQ(test::read_file(dir / "x.zvk"), older_output);
}

struct private_case {
    const char* name;
    bool unpacker;  // vokunpak x.zvk y.obj, else vokpak x.obj
    bool older;     // over an older x.zvk of 0600
    unsigned mode;  // the output's in the end, under umask 022
};

class PrivateTemporary : public testing::TestWithParam<std::tuple<private_case, test::temp_mode>> {
};

// The temporary file is made readable and writable by its owner alone where it has a name (one
// without a name, which nobody can open, takes a new file's bits), and gets its final bits after
// its last write, just before it takes a name: over an older output of 0600, no call ever names
// it with a bit for the group or others.
TEST_P(PrivateTemporary, GetsItsFinalBitsOnlyAsItTakesTheOutputName) {
    const auto& c = std::get<0>(GetParam());
    const auto& mode = std::get<1>(GetParam());
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    test::scratch_dir dir;
    if (c.unpacker) {
        test::write_file(dir / "x.zvk", test::random_bytes(3600, 4));
    } else {
        test::write_file(dir / "x.obj", test::random_bytes(4800, 4));
        if (c.older) older_with_mode(dir, 0600, false);
    }
    const std::vector<std::string> tool =
        c.unpacker ? std::vector<std::string>{VOKUNPAK_TOOL, "x.zvk", "y.obj"}
                   : std::vector<std::string>{VOKPAK_TOOL, "x.obj"};
    const auto run =
        traced(dir, "openat,open,creat,write,fchmod,fchmodat,chmod,linkat,renameat,renameat2", "",
               false, tool, mode, [] { ::umask(022); });
    ASSERT_EQ(run.result.status, 0) << run.result.err;

    // The mode a call gives ("..., 0600) = 5</...>"), and the descriptor it returns.
    auto mode_of = [](const std::string& line) {
        const auto end = line.rfind(") = ");
        return static_cast<unsigned>(
            std::stoul(line.substr(line.rfind(", ", end) + 2), nullptr, 8));
    };
    std::string fd;  // "5<" as the temporary file's descriptor shows in later calls
    std::size_t last_write = 0, chmod_at = 0, named_at = 0;
    for (std::size_t i = 0; i < run.calls.size(); ++i) {
        const std::string& line = run.calls[i];
        const std::string name = call_name(line);
        // A file without a name, which nobody can open, is made with any new file's bits, the
        // mask left to the system; one with a name is its owner's alone.
        const bool nameless = line.find("O_TMPFILE") != std::string::npos;
        if (fd.empty() && (name == "openat" || name == "open" || name == "creat") &&
            (nameless ||
             line.find(std::string("\"") + test::temp_name_prefix) != std::string::npos)) {
            EXPECT_EQ(mode_of(line), nameless ? 0666u : 0600u) << line;
            fd = line.substr(line.rfind(") = ") + 4);
            fd = fd.substr(0, fd.find('<') + 1);
            continue;
        }
        if (fd.empty() || named_at) continue;
        const bool on_temp = line.find("(" + fd) != std::string::npos;
        if (name == "write" && on_temp) last_write = i;
        if (name == "chmod" || name == "fchmodat") ADD_FAILURE() << "chmod by name: " << line;
        if (name == "fchmod" && on_temp) {
            EXPECT_EQ(mode_of(line), c.mode) << line;
            chmod_at = i;
        }
        if (name == "linkat" || name == "renameat" || name == "renameat2") named_at = i;
    }
    ASSERT_FALSE(fd.empty()) << "no temporary file made";
    EXPECT_GT(last_write, 0u);
    EXPECT_GT(chmod_at, last_write);
    EXPECT_EQ(named_at, chmod_at + 1) << "the last call on the file before it is named";
    struct stat st {};
    ASSERT_EQ(::stat((dir / (c.unpacker ? "y.obj" : "x.zvk")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PrivateTemporary,
    testing::Combine(testing::Values(private_case{"OverAnOwnerOnlyOlderOutput", false, true, 0600},
                                     private_case{"NewOutput", false, false, 0644},
                                     private_case{"NewRestoredOutput", true, false, 0644}),
                     both_modes),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               test::temp_mode_name(std::get<1>(info.param));
    });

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

// The size of the temporary output the tool has open in `dir`, if it has one open.
std::optional<std::uintmax_t> temp_size(const test::process& tool, const std::string& dir) {
    return test::open_temp_size(tool.pid(), test::fs::canonical(dir));
}

// A child that may die of a signal that dumps core leaves no core file in the directory.
void no_core_file() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

// An input of x.obj that keeps a run going for seconds: a sparse file of 8 GiB, which costs no
// disk, or a pipe, for which `writer` is opened once the tool runs. The status of a sparse file is
// kept in `before` to show afterwards that nothing touched it.
struct long_input {
    long_input(const std::string& path, bool fifo) : path_(path), fifo_(fifo) {
        if (fifo) {
            ok = ::mkfifo(path.c_str(), 0644) == 0;
            return;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        ok = fd >= 0 && ::ftruncate(fd, off_t{8} << 30) == 0 && ::stat(path.c_str(), &before) == 0;
        if (fd >= 0) ::close(fd);
    }
    ~long_input() {
        if (writer >= 0) ::close(writer);
    }
    // Opens the pipe's writing end and sends a few records through it.
    bool start_feeding() {
        if (!fifo_) return true;
        writer = test::open_fifo_writer(path_);
        const bytes part = test::random_bytes(480, 3);
        return writer >= 0 && ::write(writer, part.data(), part.size()) == 480;
    }
    void expect_untouched() const {
        if (fifo_) return;
        struct stat after {};
        ASSERT_EQ(::stat(path_.c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_blocks, before.st_blocks);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    }
    bool ok = false;
    int writer = -1;
    struct stat before {};

  private:
    std::string path_;
    bool fifo_;
};

struct signal_case {
    const char* name;
    int sig;
    bool fifo;  // blocked on a pipe that stays open, else in the middle of a large file
};

class Signal : public testing::TestWithParam<std::tuple<signal_case, test::temp_mode>> {};

// The signal removes a temporary file that has a name and ends the tool as it would have without
// a handler; the input and an older output stay as they were.
TEST_P(Signal, EndsTheRunByThatSignalLeavingNothing) {
    const auto& c = std::get<0>(GetParam());
    const auto& mode = std::get<1>(GetParam());
    test::scratch_dir dir;
    test::write_file(dir / "x.zvk", older_output);
    // Taken before the input exists: a large input's bytes are compared through its status.
    const auto before = snapshot(dir);
    long_input input(dir / "x.obj", c.fifo);
    ASSERT_TRUE(input.ok);

    test::process tool({.argv = {VOKPAK_TOOL, "x.obj"}, .cwd = dir.path(), .before_exec = [mode] {
                            no_core_file();
                            test::prepare_temp_mode(mode);
                        }});
    ASSERT_TRUE(input.start_feeding());
    // Once the handler is in place and the temporary file is being written.
    ASSERT_TRUE(wait_until([&] {
        if (!signal_in(tool.pid(), "SigCgt", c.sig)) return false;
        const auto size = temp_size(tool, dir.path());
        return size && (c.fifo || *size > 0);
    }));
    ASSERT_EQ(::kill(tool.pid(), c.sig), 0);
    const auto r = tool.wait(20s);

    EXPECT_EQ(r.status, 128 + c.sig);
    EXPECT_EQ(r.err, "");
    expect_unchanged(dir, before, {"x.obj", "x.zvk"});
    input.expect_untouched();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Signal,
    testing::Combine(testing::Values(signal_case{"InterruptInLargeFile", SIGINT, false},
                                     signal_case{"TerminateInLargeFile", SIGTERM, false},
                                     signal_case{"HangupInLargeFile", SIGHUP, false},
                                     signal_case{"QuitInLargeFile", SIGQUIT, false},
                                     signal_case{"InterruptOnPipe", SIGINT, true},
                                     signal_case{"TerminateOnPipe", SIGTERM, true},
                                     signal_case{"HangupOnPipe", SIGHUP, true},
                                     signal_case{"AlarmOnPipe", SIGALRM, true}),
                     both_modes),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               test::temp_mode_name(std::get<1>(info.param));
    });

class KilledOutright : public testing::TestWithParam<bool> {};

// Not even SIGKILL, which no handler sees, leaves a file behind where the temporary file has no
// name until it is complete.
TEST_P(KilledOutright, LeavesNothingBehind) {
    const bool fifo = GetParam();
    test::scratch_dir dir;
    test::write_file(dir / "x.zvk", older_output);
    const auto before = snapshot(dir);
    long_input input(dir / "x.obj", fifo);
    ASSERT_TRUE(input.ok);
    test::process tool({.argv = {VOKPAK_TOOL, "x.obj"}, .cwd = dir.path()});
    ASSERT_TRUE(input.start_feeding());
    ASSERT_TRUE(wait_until([&] {
        const auto size = temp_size(tool, dir.path());
        return size && (fifo || *size > 0);
    }));
    ASSERT_EQ(::kill(tool.pid(), SIGKILL), 0);
    EXPECT_EQ(tool.wait(20s).status, 128 + SIGKILL);
    expect_unchanged(dir, before, {"x.obj", "x.zvk"});
    input.expect_untouched();
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledOutright, testing::Values(false, true), [](const auto& info) {
    return info.param ? std::string("OnPipe") : "InLargeFile";
});

// --- Killed outright at any instant -----------------------------------------------------------

struct kill_case {
    const char* name;
    bool unpacker;  // vokunpak x.zvk y.obj, else vokpak x.obj
    bool older;     // vokpak over an older x.zvk
};

// A run of either tool with its input and what it must end with: the input's and the output's
// names, and the complete output's bytes.
struct kill_run {
    explicit kill_run(const kill_case& c)
        : unpacker(c.unpacker),
          input(unpacker ? "x.zvk" : "x.obj"),
          output(unpacker ? "y.obj" : "x.zvk"),
          data(test::random_bytes(unpacker ? 3600 : 4800 + 10, 31)) {
        if (unpacker) {
            complete.resize(data.size() / 36 * 48);
            vokpak::unpack_records(data.data(), data.size() / 36, complete.data());
        } else {
            test::scratch_dir ref;
            complete = test::reference_pack(data, ref);
        }
        argv = unpacker ? std::vector<std::string>{VOKUNPAK_TOOL, input, output}
                        : std::vector<std::string>{VOKPAK_TOOL, input};
    }
    void setup(const test::scratch_dir& d, bool older) const {
        test::write_file(d / input, data);
        if (older) test::write_file(d / output, older_output);
    }
    // After a run that was killed: the input as it was, the older output or the complete one
    // (or none where there was none), and the temporary names left beside them.
    std::vector<std::string> check(const test::scratch_dir& d, bool older) const {
        std::vector<std::string> temps, others;
        for (const auto& name : d.names())
            (name.rfind(test::temp_name_prefix, 0) == 0 ? temps : others).push_back(name);
        EXPECT_EQ(test::read_file(d / input), data);
        const bool has_output = test::fs::exists(d / output);
        EXPECT_TRUE(has_output || !older);
        std::vector<std::string> expected = {input};
        if (has_output) expected.push_back(output);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(others, expected);
        if (has_output) {
            const bytes got = test::read_file(d / output);
            EXPECT_TRUE(got == complete || (older && got == older_output))
                << output << " holds " << got.size() << " bytes";
        }
        return temps;
    }
    bool unpacker;
    std::string input, output;
    bytes data, complete;
    std::vector<std::string> argv;
};

class KilledAtACall : public testing::TestWithParam<std::tuple<kill_case, test::temp_mode>> {};

// SIGKILL, which no handler sees, as each system call after the temporary file is made begins
// (strace keeps the call from running), the first to the third time that call comes: the input
// stays as it was, beside it is the older output or the whole new one, never a part of one, and a
// file without a name leaves no name behind. The one exception is the window that stays where an
// older output is replaced: killed right before the rename that follows the link, the process
// leaves the complete file under its short name, and after the exchange that puts it in place,
// until the older output is removed, the older output under that name. A file made with a name
// from the start keeps that one name when killed.
TEST_P(KilledAtACall, LeavesTheInputAndNothingOrTheWholeOutput) {
    const auto& c = std::get<0>(GetParam());
    const auto& mode = std::get<1>(GetParam());
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace and inject here";
    const kill_run run(c);
    const bool anonymous = mode == test::temp_mode::anonymous;

    // Every call of one plain run, and among them the one that makes the temporary file.
    test::scratch_dir copy;
    run.setup(copy, c.older);
    const auto calls = traced(copy, "all", "", false, run.argv, mode).calls;
    const auto made = std::find_if(calls.begin(), calls.end(), [](const std::string& line) {
        return call_name(line) == "openat" &&
               (line.find("O_TMPFILE") != std::string::npos ||
                line.find(std::string("\"") + test::temp_name_prefix) != std::string::npos);
    });
    ASSERT_NE(made, calls.end()) << calls.size() << " calls";
    ASSERT_EQ(thread_of(*made), thread_of(calls.front())) << "made on the first thread";
    struct point {
        std::string call;
        std::size_t when;  // counted from the thread's first call of that name
        std::string line;
    };
    std::vector<point> points;
    std::map<std::string, std::size_t> seen, after;
    for (auto at = calls.begin(); at != calls.end(); ++at) {
        if (thread_of(*at) != thread_of(*made)) continue;
        const std::string name = call_name(*at);
        ++seen[name];
        if (at > made && name != "exit_group" && ++after[name] <= 3)
            points.push_back({name, seen[name], *at});
    }
    ASSERT_GE(points.size(), 10u);

    for (const auto& p : points) {
        SCOPED_TRACE("killed at " + p.line);
        test::scratch_dir dir;
        run.setup(dir, c.older);
        const auto r = traced(dir, p.call, "signal=KILL:when=" + std::to_string(p.when), false,
                              run.argv, mode);
        // The sanitizer runtime can look at /proc/self/maps more or fewer times from run to run,
        // which shifts the count of later reads, so in its build the count can fall past the
        // run's last read: then the run's own trace shows fewer such calls than the plain run
        // made and than the count to kill at, and the run ends whole. (A count past the plain run's
        // calls, a fault of this test, leaves no shortfall and fails below, as does a run without a
        // trace.)
        const auto fell_short = [&] {
            const auto calls_here = static_cast<std::size_t>(std::count_if(
                r.calls.begin(), r.calls.end(),
                [&](const auto& line) { return thread_of(line) == thread_of(r.calls.front()); }));
            return calls_here < p.when && calls_here < seen.at(p.call);
        };
        if (address_sanitizer && r.result.status == 0 && !r.calls.empty() && fell_short()) {
            EXPECT_EQ(run.check(dir, c.older), std::vector<std::string>{});
            EXPECT_EQ(test::read_file(dir / run.output), run.complete);
            if (HasFailure()) return;
            continue;
        }
        EXPECT_EQ(r.result.status, 128 + SIGKILL);
        const auto temps = run.check(dir, c.older);
        const bool on_short_name = p.line.find(test::temp_name_prefix) != std::string::npos;
        const bool before_rename = p.call == "renameat" || p.call == "renameat2";
        const bool after_exchange = p.call == "newfstatat" || p.call == "unlinkat";
        if (anonymous && c.older && on_short_name && (before_rename || after_exchange)) {
            ASSERT_EQ(temps.size(), 1u);
            EXPECT_EQ(test::read_file(dir / temps[0]), before_rename ? run.complete : older_output);
            EXPECT_EQ(test::read_file(dir / run.output),
                      before_rename ? older_output : run.complete);
        } else if (anonymous) {
            EXPECT_EQ(temps, std::vector<std::string>{});
        } else {
            EXPECT_LE(temps.size(), 1u);
        }
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledAtACall,
                         testing::Combine(testing::Values(kill_case{"PackNew", false, false},
                                                          kill_case{"PackOverOlder", false, true},
                                                          kill_case{"Unpack", true, false}),
                                          both_modes),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    test::temp_mode_name(std::get<1>(info.param));
                         });

// Where /proc is missing (a chroot or a container without it), root still makes the temporary
// file without a name, since it may link a descriptor directly: a kill as the file is being
// named leaves nothing.
TEST(WithoutProc, RootMakesTheTemporaryFileWithoutAName) {
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace and inject here";
    if (::geteuid() != 0) GTEST_SKIP() << "only root may unmount /proc and link a descriptor";
    constexpr int no_namespace = 99;
    const auto hide_proc = [] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::umount2("/proc", MNT_DETACH) != 0)
            ::_exit(no_namespace);
    };
    test::scratch_dir dir;
    test::write_file(dir / "x.obj", test::random_bytes(4800, 3));
    const auto r = traced(dir, "linkat,openat", "signal=KILL:when=1", false, {VOKPAK_TOOL, "x.obj"},
                          test::temp_mode::anonymous, hide_proc);
    if (r.result.status == no_namespace) GTEST_SKIP() << "no mount namespace of our own here";
    EXPECT_EQ(r.result.status, 128 + SIGKILL);
    const auto made = std::find_if(r.calls.begin(), r.calls.end(), [](const std::string& line) {
        return line.find("O_TMPFILE") != std::string::npos;
    });
    EXPECT_NE(made, r.calls.end());
    EXPECT_EQ(dir.names(), std::vector<std::string>{"x.obj"});
}

class KilledAtRandom : public testing::TestWithParam<kill_case> {};

// SIGKILL at random moments of short runs that make a new output, from the start of the process
// to a little past its usual end: each leaves the input and either nothing or the whole output,
// and never a temporary name.
TEST_P(KilledAtRandom, NeverLeavesATemporaryName) {
    const kill_run run(GetParam());
    test::scratch_dir dir;
    run.setup(dir, false);
    const test::launch_options launch{.argv = run.argv, .cwd = dir.path()};
    const auto whole = test::shortest_run(launch, 3, [&] { test::fs::remove(dir / run.output); });
    ASSERT_TRUE(whole) << "a whole run failed";

    std::mt19937 rng(17);
    std::uniform_real_distribution<double> share(0.0, 0.6);
    int cut_short = 0;
    for (int i = 0; i < 200; ++i) {
        SCOPED_TRACE("run " + std::to_string(i));
        test::process tool(launch);
        std::this_thread::sleep_for(*whole * share(rng));
        ::kill(tool.pid(), SIGKILL);
        if (tool.wait(20s).status == 128 + SIGKILL) ++cut_short;
        EXPECT_EQ(run.check(dir, false), std::vector<std::string>{});
        if (HasFailure()) return;
        test::fs::remove(dir / run.output);
    }
    RecordProperty("runs_cut_short", cut_short);
}

INSTANTIATE_TEST_SUITE_P(Cases, KilledAtRandom,
                         testing::Values(kill_case{"PackNew", false, false},
                                         kill_case{"Unpack", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class IgnoredSignal : public testing::TestWithParam<int> {};

// A signal the parent set to be ignored stays ignored: the run completes.
TEST_P(IgnoredSignal, StaysIgnoredAndTheRunCompletes) {
    const int sig = GetParam();
    test::scratch_dir dir;
    ASSERT_EQ(::mkfifo((dir / "x.obj").c_str(), 0644), 0);
    test::write_file(dir / "x.zvk", older_output);
    const bytes input = test::random_bytes(960, 5);

    test::process tool({.argv = {VOKPAK_TOOL, "x.obj"}, .cwd = dir.path(), .before_exec = [sig] {
                            ::signal(sig, SIG_IGN);
                        }});
    const int writer = test::open_fifo_writer(dir / "x.obj");
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, input.data(), 480), 480);
    // Blocked in a read of the pipe, with its temporary file made.
    ASSERT_TRUE(wait_until([&] {
        int unread = -1;
        return temp_size(tool, dir.path()) && ::ioctl(writer, FIONREAD, &unread) == 0 &&
               unread == 0;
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

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGUSR1),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

struct creation_case {
    const char* name;
    int sig;
    bool unpacker;  // vokunpak x.zvk y.obj, else vokpak x.obj over an older x.zvk
};

class SignalAtCreation : public testing::TestWithParam<std::tuple<creation_case, test::temp_mode>> {
};

// A signal that arrives the moment the temporary file has a name, before anything else runs
// (strace sends it as the call returns): a file made with a name is removed, and a complete
// anonymous file, which is being put in place with the signals held back, takes the output name
// before the signal acts. Either way no temporary file is left.
TEST_P(SignalAtCreation, LeavesNoTemporaryFile) {
    const auto& c = std::get<0>(GetParam());
    const auto& mode = std::get<1>(GetParam());
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace and inject here";
    const bytes packed = test::random_bytes(3600, 5);
    auto setup = [&](const test::scratch_dir& d) {
        if (!c.unpacker) return prepare(d, 4800, true);
        test::write_file(d / "x.zvk", packed);
        return std::vector<std::string>{"x.zvk"};
    };
    const std::vector<std::string> tool =
        c.unpacker ? std::vector<std::string>{VOKUNPAK_TOOL, "x.zvk", "y.obj"}
                   : std::vector<std::string>{VOKPAK_TOOL, "x.obj"};
    const bool named = mode == test::temp_mode::named;
    const std::string syscall = named ? "openat" : "linkat";
    // The named file as it is made, or the link of the anonymous one: under a short name of its
    // own over an older output, else straight under the output name.
    const std::string name =
        std::string("\"") + (named || !c.unpacker ? test::temp_name_prefix : "y.obj\"");
    test::scratch_dir dir;
    const auto names_after = setup(dir);
    const auto before = snapshot(dir);
    test::scratch_dir copy;
    setup(copy);
    const auto calls = traced(copy, syscall, "", false, tool, mode).calls;
    std::size_t n = 0;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].find(name) != std::string::npos) n = i + 1;
    ASSERT_GT(n, 0u);

    const auto run = traced(
        dir, syscall, std::string("signal=") + sigabbrev_np(c.sig) + ":when=" + std::to_string(n),
        false, tool, mode);
    ASSERT_GE(run.calls.size(), n);
    EXPECT_NE(run.calls[n - 1].find(name), std::string::npos) << run.calls[n - 1];
    EXPECT_EQ(run.result.status, 128 + c.sig);
    if (named) {
        expect_unchanged(dir, before, names_after);
        return;
    }
    if (c.unpacker) {
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"x.zvk", "y.obj"}));
        bytes records(4800);
        vokpak::unpack_records(packed.data(), 100, records.data());
        EXPECT_EQ(test::read_file(dir / "y.obj"), records);
    } else {
        EXPECT_EQ(dir.names(), names_after);
        test::scratch_dir ref;
        EXPECT_EQ(test::read_file(dir / "x.zvk"),
                  test::reference_pack(test::read_file(dir / "x.obj"), ref));
    }
    EXPECT_EQ(checksum(dir / tool[1]), before.at(tool[1]));  // the input
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtCreation,
                         testing::Combine(testing::Values(creation_case{"PackINT", SIGINT, false},
                                                          creation_case{"PackTERM", SIGTERM, false},
                                                          creation_case{"PackHUP", SIGHUP, false},
                                                          creation_case{"UnpackINT", SIGINT, true},
                                                          creation_case{"UnpackTERM", SIGTERM,
                                                                        true},
                                                          creation_case{"UnpackHUP", SIGHUP, true}),
                                          both_modes),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    test::temp_mode_name(std::get<1>(info.param));
                         });

// --- The output's directory and names --------------------------------------------------------

class MovedDirectory : public testing::TestWithParam<std::tuple<bool, test::temp_mode>> {};

// The output's directory renamed in the middle of a run: the output still lands in it, under its
// new name, or a signal still leaves nothing there but the input and the older output.
TEST_P(MovedDirectory, TheRunEndsInTheDirectoryItStartedIn) {
    const auto& signalled = std::get<0>(GetParam());
    const auto& mode = std::get<1>(GetParam());
    test::scratch_dir outer;
    test::fs::create_directory(outer / "d");
    ASSERT_EQ(::mkfifo((outer / "d/x.obj").c_str(), 0644), 0);
    test::write_file(outer / "d/x.zvk", older_output);
    const bytes input = test::random_bytes(960, 21);

    test::process tool({.argv = {VOKPAK_TOOL, "d/x.obj"},
                        .cwd = outer.path(),
                        .before_exec = [mode] { test::prepare_temp_mode(mode); }});
    const int writer = test::open_fifo_writer(outer / "d/x.obj");
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, input.data(), 480), 480);
    ASSERT_TRUE(wait_until([&] { return temp_size(tool, outer / "d").has_value(); }));
    ASSERT_EQ(::rename((outer / "d").c_str(), (outer / "moved").c_str()), 0);
    if (signalled) {
        ASSERT_EQ(::kill(tool.pid(), SIGTERM), 0);
    } else {
        ASSERT_EQ(::write(writer, input.data() + 480, 480), 480);
    }
    ::close(writer);
    const auto r = tool.wait(20s);

    EXPECT_EQ(outer.names(), std::vector<std::string>{"moved"});
    std::vector<std::string> names;
    for (const auto& e : test::fs::directory_iterator(outer / "moved"))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"x.obj", "x.zvk"}));
    if (signalled) {
        EXPECT_EQ(r.status, 128 + SIGTERM);
        EXPECT_EQ(test::read_file(outer / "moved/x.zvk"), older_output);
    } else {
        EXPECT_EQ(r.status, 0) << r.err;
        test::scratch_dir ref;
        EXPECT_EQ(test::read_file(outer / "moved/x.zvk"), test::reference_pack(input, ref));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MovedDirectory, testing::Combine(testing::Bool(), both_modes),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Signalled"
                                                                        : "Finished") +
                                    test::temp_mode_name(std::get<1>(info.param));
                         });

struct name_case {
    const char* name;
    bool unpacker;       // vokunpak /dev/null NAME, else vokpak STEM.obj
    std::size_t length;  // of the output's name; 0 for a path of PATH_MAX - 1 bytes
};

class LongName : public testing::TestWithParam<std::tuple<name_case, test::temp_mode>> {};

// Any name the file system takes for the output works, up to its longest name and a whole path
// as long as the system allows: nothing the run adds makes either longer.
TEST_P(LongName, Works) {
    const auto& c = std::get<0>(GetParam());
    const auto& mode = std::get<1>(GetParam());
    test::scratch_dir root;
    std::string dir = root.path().string();
    std::size_t length = c.length;
    if (length == 0) {
        // Directories of 200 bytes until the output's name can make the path 4095 bytes long.
        while (4095 - dir.size() - 1 > 255) {
            dir.append(1, '/').append(200, 'd');  // in steps: GCC 12 warns falsely (-Wrestrict)
            ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0) << std::strerror(errno);
        }
        length = 4095 - dir.size() - 1;
    }
    const std::string output =
        dir + "/" + std::string(length - 4, 'n') + (c.unpacker ? ".obj" : ".zvk");
    const std::string input =
        c.unpacker ? "/dev/null" : dir + "/" + std::string(length - 4, 'n') + ".obj";
    ASSERT_EQ(output.size() - dir.size() - 1, length);
    const bytes data = test::random_bytes(4800, 23);
    if (!c.unpacker) test::write_file(input, data);
    const std::vector<std::string> argv =
        c.unpacker ? std::vector<std::string>{VOKUNPAK_TOOL, input, output}
                   : std::vector<std::string>{VOKPAK_TOOL, input};

    const auto r = test::run_to_end({.argv = argv, .cwd = root.path(), .before_exec = [mode] {
                                         test::prepare_temp_mode(mode);
                                     }});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> names;
    for (const auto& e : test::fs::directory_iterator(dir)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    if (c.unpacker) {
        EXPECT_EQ(names, std::vector<std::string>{output});
        EXPECT_EQ(test::fs::file_size(output), 0u);
    } else {
        EXPECT_EQ(names, (std::vector<std::string>{input, output}));
        test::scratch_dir ref;
        EXPECT_EQ(test::read_file(output), test::reference_pack(data, ref));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LongName,
                         testing::Combine(testing::Values(name_case{"Pack240", false, 240},
                                                          name_case{"Pack255", false, 255},
                                                          name_case{"PackLongestPath", false, 0},
                                                          name_case{"Unpack254", true, 254},
                                                          name_case{"Unpack255", true, 255},
                                                          name_case{"UnpackLongestPath", true, 0}),
                                          both_modes),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    test::temp_mode_name(std::get<1>(info.param));
                         });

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
    const auto r = test::run_to_end({.argv = {VOKPAK_TOOL, c.argument}, .cwd = dir.path()});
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
    test::process tool({.argv = {VOKPAK_TOOL, "x.obj"}, .cwd = dir.path()});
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
    const auto r = test::run_to_end({.argv = {VOKPAK_TOOL, "x.obj"},
                                     .cwd = dir.path(),
                                     .stdout_path = c.closed_pipe ? "" : "/dev/full",
                                     .stdout_fd = pipe_fds[1]});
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

// --- Console lines -------------------------------------------------------------------------

struct line_case {
    const char* name;
    std::vector<std::string> argv;
    std::function<void(const test::scratch_dir&)> setup;
    std::size_t lines;  // on standard output and standard error together
};

class ConsoleLine : public testing::TestWithParam<line_case> {};

// Every line on standard output or standard error reaches it in one write call of its own, so
// that the lines of processes sharing a descriptor never mix.
TEST_P(ConsoleLine, GoesOutInOneWrite) {
    const auto& c = GetParam();
    if (!strace_works()) GTEST_SKIP() << "strace cannot trace here";
    test::scratch_dir dir;
    c.setup(dir);
    const auto run = traced(dir, "write", "", false, c.argv);
    std::size_t lines = 0;
    for (const auto& call : run.calls) {
        // write(FD, "TEXT", N) = N, the text with its newlines written as \n.
        const auto open = call.find("write(");
        const int fd = std::stoi(call.substr(open + 6));
        if (fd != 1 && fd != 2) continue;
        const auto text_begin = call.find('"', open);
        const auto text_end = call.rfind("\", ");
        ASSERT_NE(text_begin, std::string::npos) << call;
        const std::string text = call.substr(text_begin + 1, text_end - text_begin - 1);
        std::size_t newlines = 0;
        for (auto at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 2))
            ++newlines;
        EXPECT_EQ(newlines, 1u) << call;
        EXPECT_TRUE(text.size() >= 2 && text.compare(text.size() - 2, 2, "\\n") == 0) << call;
        ++lines;
    }
    EXPECT_EQ(lines, c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleLine,
    testing::Values(
        line_case{"PackWithWarnings",
                  {VOKPAK_TOOL, "x.obj", "y.zvk"},
                  [](const auto& d) { test::write_file(d / "x.obj", test::random_bytes(4801, 1)); },
                  8},
        line_case{"PackFailure", {VOKPAK_TOOL, "x.obj"}, [](const auto&) {}, 4},
        line_case{"PackUsage", {VOKPAK_TOOL}, [](const auto&) {}, 5},
        line_case{"UnpackFailure", {VOKUNPAK_TOOL, "x.zvk", "y.obj"}, [](const auto&) {}, 1},
        line_case{"UnpackUsage", {VOKUNPAK_TOOL}, [](const auto&) {}, 2},
        line_case{"UnpackHelp", {VOKUNPAK_TOOL, "--help"}, [](const auto&) {}, 2}),
    [](const auto& info) { return info.param.name; });

// --- Memory --------------------------------------------------------------------------------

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
        const auto r = test::run_to_end(
            {.argv = {VOKPAK_TOOL, "x.obj"}, .cwd = dir.path(), .before_exec = [limit] {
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
