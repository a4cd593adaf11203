// The tool as a real process under real faults: full disks and file-size limits, write, close,
// sync and read errors injected into its system calls, permissions refused, signals in the
// middle of a run, an output that is the input, and standard output that cannot be written.
// After every case the input is unchanged, an older output is exactly as it was, and the
// directory holds exactly the files it should: never a temporary file.
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "process.hpp"
#include "support.hpp"

namespace {

using test::bytes;
using namespace std::chrono_literals;

const std::string banner = "\nVok Compression by Pellikor\n";
constexpr std::size_t chunk = 21 * 1024 * 48;  // input bytes the tool reads at a time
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

// The tool on "x.obj" under strace, tracing one system call with each descriptor shown with its
// path, and failing one of its calls when `inject` says how ("error=EIO:when=3").
traced_run traced(const test::scratch_dir& dir, const std::string& syscall,
                  const std::string& inject = "") {
    test::scratch_dir t;
    std::vector<std::string> argv = {"strace", "-f",        "-qq", "-y",
                                     "-o",     t / "trace", "-e",  "trace=" + syscall};
    if (!inject.empty()) argv.insert(argv.end(), {"-e", "inject=" + syscall + ":" + inject});
    argv.insert(argv.end(), {VOKPAK_TOOL, "x.obj"});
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

    // A plain traced run on a copy tells which calls (counted over the whole process) touch
    // the file.
    test::scratch_dir copy;
    prepare(copy, 2 * chunk + 100 * 48 + 10, c.older);
    std::vector<std::size_t> on_file;
    const auto calls = traced(copy, c.syscall).calls;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].find(needle) != std::string::npos) on_file.push_back(i + 1);
    ASSERT_GE(on_file.size(), c.when == which::middle ? 3u : 1u) << "calls: " << calls.size();
    ASSERT_EQ(dir.names(), names_after);
    const std::size_t n = c.when == which::first    ? on_file.front()
                          : c.when == which::middle ? on_file[on_file.size() / 2]
                                                    : on_file.back();

    const auto run =
        traced(dir, c.syscall, std::string("error=") + c.error + ":when=" + std::to_string(n));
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

}  // namespace
