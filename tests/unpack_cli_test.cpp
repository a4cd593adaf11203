#ifndef _WIN32
#include <fcntl.h>
#endif
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "process.hpp"
#include "support.hpp"
#ifndef _WIN32
#include "temp_files.hpp"
#endif
#include "vokpak/file_engine.hpp"

namespace {

using test::bytes;
using test::kept_halves;
using test::nothing;
using test::PrintTo;

const std::string usage =
    "Usage: vokunpak infile.zvk outfile.obj\n"
    "Restores the 48-byte records of a packed file into a new file.\n";

test::run_result vokunpak(const test::scratch_dir& dir, std::vector<std::string> args,
                          const std::string& stdout_to = "") {
    args.insert(args.begin(), VOKUNPAK_TOOL);
    return test::run(args, dir.path(), stdout_to);
}

class UnpackRoundTrip : public testing::TestWithParam<std::size_t> {};

// vokpak then vokunpak gives back every whole record with the dropped halves 0, and nothing
// on the console.
TEST_P(UnpackRoundTrip, GivesBackTheKeptHalves) {
    test::scratch_dir dir;
    const bytes input = test::random_bytes(GetParam(), 21);
    test::write_file(dir / "level1.obj", input);
    ASSERT_EQ(test::run({VOKPAK_TOOL, "level1.obj"}, dir.path()).status, 0);
    ASSERT_EQ(test::fs::file_size(dir / "level1.zvk"), GetParam() / 48 * 36);

    const auto r = vokunpak(dir, {"level1.zvk", "restored.obj"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(test::read_file(dir / "restored.obj"), kept_halves(input));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"level1.obj", "level1.zvk", "restored.obj"}));
}

constexpr std::size_t chunk_records = vokpak::io_chunk_records;

// Packed sizes 0, 36, 72 and several chunks; the last input also has bytes after its last
// whole record, which the packer drops.
INSTANTIATE_TEST_SUITE_P(PackedSizes, UnpackRoundTrip,
                         testing::Values(0, 48, 96, (3 * chunk_records + 5) * 48 + 7),
                         test::count_name("Bytes"));

struct failure_case {
    const char* name;
    std::function<void(const test::scratch_dir&)> setup;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> files_after;
};

class UnpackFailure : public testing::TestWithParam<failure_case> {};

// Every failure says why on the console and leaves the files as they were, with nothing added.
TEST_P(UnpackFailure, ReportsAndLeavesFilesAlone) {
    const auto& c = GetParam();
    test::scratch_dir dir;
    c.setup(dir);
    if (IsSkipped()) return;  // the setup could not make what the case needs here
    const auto before = test::regular_files(dir);
    const auto r = vokunpak(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(dir.names(), c.files_after);
    for (const auto& [name, data] : before) EXPECT_EQ(test::read_file(dir / name), data) << name;
}

std::function<void(const test::scratch_dir&)> packed_of_size(std::size_t n) {
    return [n](const auto& d) { test::write_file(d / "in.zvk", test::random_bytes(n, 9)); };
}

const std::string not_packed =
    "vokunpak: in.zvk: not a packed file (its size is not a multiple of 36 bytes)\n";
const std::vector<std::string> only_input = {"in.zvk"};

INSTANTIATE_TEST_SUITE_P(
    Cases, UnpackFailure,
    testing::Values(
        failure_case{"OutputExists",
                     [](const auto& d) {
                         packed_of_size(72)(d);
                         test::write_file(d / "out.obj", {1, 2, 3});
                     },
                     {"in.zvk", "out.obj"},
                     1,
                     "",
                     "vokunpak: out.obj: already exists; not overwritten\n",
                     {"in.zvk", "out.obj"}},
        failure_case{"OutputIsADanglingLink",
                     [](const auto& d) {
                         packed_of_size(72)(d);
                         test::make_symlink("elsewhere.obj", d / "out.obj");
                     },
                     {"in.zvk", "out.obj"},
                     1,
                     "",
                     "vokunpak: out.obj: already exists; not overwritten\n",
                     {"in.zvk", "out.obj"}},
        failure_case{
            "SizeOneByte", packed_of_size(1), {"in.zvk", "out.obj"}, 1, "", not_packed, only_input},
        failure_case{"SizeOneBlockLess",
                     packed_of_size(35),
                     {"in.zvk", "out.obj"},
                     1,
                     "",
                     not_packed,
                     only_input},
        failure_case{"SizeOneRecord",
                     packed_of_size(48),
                     {"in.zvk", "out.obj"},
                     1,
                     "",
                     not_packed,
                     only_input},
        failure_case{"MissingInput",
                     nothing,
                     {"missing.zvk", "out.obj"},
                     1,
                     "",
                     "vokunpak: missing.zvk: " + test::missing_file_text + "\n",
                     {}},
        failure_case{"DirectoryInput",
                     [](const auto& d) { test::fs::create_directory(d / "in.zvk"); },
                     {"in.zvk", "out.obj"},
                     1,
                     "",
                     "vokunpak: in.zvk: " + test::is_directory_text + "\n",
                     only_input},
        failure_case{"OutputInMissingDirectory",
                     packed_of_size(72),
                     {"in.zvk", "no/out.obj"},
                     1,
                     "",
                     "vokunpak: no/out.obj: " + test::missing_path_text + "\n",
                     only_input},
        // An empty name names no file, as the system says of it.
        failure_case{"EmptyOutputName",
                     packed_of_size(72),
                     {"in.zvk", ""},
                     1,
                     "",
                     "vokunpak: : " + test::missing_path_text + "\n",
                     only_input},
        // Into standard output, as into a file: nothing is written.
        failure_case{"SizeOneBlockAndAByteToStandardOutput",
                     packed_of_size(37),
                     {"in.zvk", "-"},
                     1,
                     "",
                     not_packed,
                     only_input},
        failure_case{"MissingInputToStandardOutput",
                     nothing,
                     {"missing.zvk", "-"},
                     1,
                     "",
                     "vokunpak: missing.zvk: " + test::missing_file_text + "\n",
                     {}},
        failure_case{"InputIsOutput",
                     packed_of_size(72),
                     {"in.zvk", "in.zvk"},
                     1,
                     "",
                     "vokunpak: in.zvk: is the input file itself; not overwritten\n",
                     only_input},
        failure_case{"OutputLinksToInput",
                     [](const auto& d) {
                         packed_of_size(72)(d);
                         test::fs::create_hard_link(d / "in.zvk", d / "out.obj");
                     },
                     {"in.zvk", "out.obj"},
                     1,
                     "",
                     "vokunpak: out.obj: is the input file itself; not overwritten\n",
                     {"in.zvk", "out.obj"}},
        failure_case{"NoArguments", packed_of_size(72), {}, 2, "", usage, only_input},
        failure_case{"OneArgument", packed_of_size(72), {"in.zvk"}, 2, "", usage, only_input},
        failure_case{"ThreeArguments",
                     packed_of_size(72),
                     {"in.zvk", "a.obj", "b.obj"},
                     2,
                     "",
                     usage,
                     only_input},
        failure_case{"Help", packed_of_size(72), {"--help"}, 0, usage, "", only_input},
        // Beside another argument, --help is a file name like any other.
        failure_case{"HelpAsFileName",
                     packed_of_size(72),
                     {"--help", "out.obj"},
                     1,
                     "",
                     "vokunpak: --help: " + test::missing_file_text + "\n",
                     only_input},
        failure_case{"Version",
                     packed_of_size(72),
                     {"--version"},
                     0,
                     "vokunpak " VOKPAK_PROJECT_VERSION "\n",
                     "",
                     only_input},
        // So is --version.
        failure_case{"VersionAsFileName",
                     packed_of_size(72),
                     {"--version", "out.obj"},
                     1,
                     "",
                     "vokunpak: --version: " + test::missing_file_text + "\n",
                     only_input}),
    [](const auto& info) { return info.param.name; });

// Windows has no /dev/full, no FIFOs and no signals to send; its console events are tested in
// windows_test.cpp.
#ifndef _WIN32
// Standard output that cannot be written fails the help, the version and a run into it.
TEST(UnpackCli, UnwritableStandardOutputFailsEveryRunThatWritesIt) {
    const std::vector<std::string> cases[] = {{"--help"}, {"--version"}, {"in.zvk", "-"}};
    for (const auto& args : cases) {
        test::scratch_dir dir;
        packed_of_size(72)(dir);
        const auto r = vokunpak(dir, args, "/dev/full");
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "vokunpak: standard output: No space left on device\n") << args[0];
        EXPECT_EQ(dir.names(), only_input);
    }
}

// A name with a control byte is shown escaped in the failure line, which stays one line.
TEST(UnpackCli, NamesWithControlBytesAreShownEscaped) {
    struct {
        const char* input;
        std::size_t size;  // of the input, made unless 0
        const char* output;
        bool output_exists;
        std::string err;
    } cases[] = {
        {"in\x7f.zvk", 0, "out.obj", false,
         "vokunpak: $'in\\177.zvk': No such file or directory\n"},
        {"in.zvk", 72, "out\n.obj", true,
         "vokunpak: $'out\\n.obj': already exists; not overwritten\n"},
        {"p\x1b[2J.zvk", 35, "out.obj", false,
         "vokunpak: $'p\\033[2J.zvk': not a packed file (its size is not a multiple of 36 "
         "bytes)\n"},
    };
    for (const auto& c : cases) {
        test::scratch_dir dir;
        if (c.size > 0) test::write_file(dir / c.input, test::random_bytes(c.size, 2));
        if (c.output_exists) test::write_file(dir / c.output, {1});
        const auto r = vokunpak(dir, {c.input, c.output});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

// A pipe that nobody reads is a write error for as long as the process lives, not only during
// a run: the help, the version and the packer's usage and statistics after its run, whatever
// the parent did with SIGPIPE.
TEST(UnpackCli, StandardOutputToAClosedPipeIsAWriteError) {
    struct {
        std::vector<std::string> argv;
        std::string err;
    } cases[] = {
        {{VOKUNPAK_TOOL, "--help"}, "vokunpak: standard output: Broken pipe\n"},
        {{VOKUNPAK_TOOL, "--version"}, "vokunpak: standard output: Broken pipe\n"},
        {{VOKUNPAK_TOOL, "in.zvk", "-"}, "vokunpak: standard output: Broken pipe\n"},
        {{VOKPAK_TOOL}, "vokpak: standard output: Broken pipe\n"},
        {{VOKPAK_TOOL, "in.obj"}, "vokpak: standard output: Broken pipe\n"},
    };
    for (const auto& c : cases) {
        for (bool ignored : {false, true}) {
            test::scratch_dir dir;
            test::write_file(dir / "in.obj", test::random_bytes(480, 1));
            test::write_file(dir / "in.zvk", test::random_bytes(360, 1));
            int fds[2];
            ASSERT_EQ(::pipe(fds), 0);
            ::close(fds[0]);
            const auto r = test::run_to_end(
                {.argv = c.argv, .cwd = dir.path(), .stdout_fd = fds[1], .before_exec = [ignored] {
                     if (ignored) std::signal(SIGPIPE, SIG_IGN);
                 }});
            ::close(fds[1]);
            SCOPED_TRACE(c.argv.back() + (ignored ? ", SIGPIPE ignored" : ""));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, c.err);
        }
    }
}

// A tool started on a pipe as input, so that its run waits while the test decides what happens.
class piped_run {
  public:
    // The FIFO `pipe` is the tool's standard input when `as_stdin`, else it names it.
    piped_run(const test::scratch_dir& dir, const std::vector<std::string>& argv,
              const std::string& pipe, bool as_stdin, bool ignore_signal, int sig,
              test::temp_mode mode)
        : fifo_made_(::mkfifo((dir / pipe).c_str(), 0600) == 0),
          tool_({.argv = argv,
                 .cwd = dir.path(),
                 .stdin_path = as_stdin ? dir / pipe : "",
                 .before_exec = [=] {
                     std::signal(sig, ignore_signal ? SIG_IGN : SIG_DFL);
                     // A signal that dumps core would leave its core file in the directory.
                     const rlimit no_core{0, 0};
                     ::setrlimit(RLIMIT_CORE, &no_core);
                     test::prepare_temp_mode(mode);
                 }}) {
        if (!fifo_made_) std::abort();
        writer_ = test::open_fifo_writer(dir / pipe);
    }
    ~piped_run() {
        if (writer_ >= 0) ::close(writer_);
    }
    pid_t pid() const { return tool_.pid(); }
    bool write(const bytes& data) {
        return writer_ >= 0 &&
               ::write(writer_, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    }
    void close_input() {
        ::close(writer_);
        writer_ = -1;
    }
    void send(int sig) { ::kill(tool_.pid(), sig); }
    // The exit status, or 128 + the signal that ended the process.
    int wait() { return tool_.wait().status; }

  private:
    bool fifo_made_;
    test::process tool_;
    int writer_ = -1;
};

// Waits until the tool has its temporary file open; it then waits for more of the pipe.
bool wait_for_output(const piped_run& run, const test::scratch_dir& dir) {
    for (int i = 0; i < 2000; ++i) {
        if (test::open_temp_size(run.pid(), test::fs::canonical(dir.path()))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

struct tool_case {
    const char* name;
    const char* tool;
    std::vector<std::string> args;  // after the tool
    std::string pipe;
    std::string output;
    std::size_t output_size;  // of the 144 input bytes the test writes
    bool pipe_as_stdin = false;
};

const tool_case unpacker{"Unpack", VOKUNPAK_TOOL, {"p.zvk", "out.obj"}, "p.zvk", "out.obj", 192};
const tool_case unpacker_from_stdin{
    "UnpackStandardInput", VOKUNPAK_TOOL, {"-", "out.obj"}, "p.zvk", "out.obj", 192, true};
const tool_case packer{"Pack", VOKPAK_TOOL, {"p.obj"}, "p.obj", "p.zvk", 108};

// Signals whose default action ends the process, as the tools' guard sees them: the three a
// terminal or a service manager sends, and others that end a process just as well, SIGPIPE and
// SIGXFSZ among them when another process sends them (the system's own, for a write, is a
// write error).
const int ending_signals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2,
                              SIGALRM, SIGPROF, SIGVTALRM, SIGPIPE, SIGXFSZ, SIGRTMIN + 1};

using signal_param = std::tuple<tool_case, int, test::temp_mode>;

class SignalDuringRun : public testing::TestWithParam<signal_param> {
  protected:
    // The tool and its arguments.
    std::vector<std::string> argv() const {
        std::vector<std::string> words{c.tool};
        words.insert(words.end(), c.args.begin(), c.args.end());
        return words;
    }
    const tool_case& c = std::get<0>(GetParam());
    const int sig = std::get<1>(GetParam());
    const test::temp_mode mode = std::get<2>(GetParam());
    test::scratch_dir dir;
};

// Both tools remove a temporary file they named and then die of the signal, as an unguarded
// process would, leaving only the input behind.
TEST_P(SignalDuringRun, LeavesOnlyTheInputAndDiesOfIt) {
    piped_run run(dir, argv(), c.pipe, c.pipe_as_stdin, false, sig, mode);
    ASSERT_TRUE(run.write(bytes(144, 7)));
    ASSERT_TRUE(wait_for_output(run, dir)) << "the tool wrote no temporary file";
    // The file has a name exactly where the file system could not make it without one.
    const auto during = dir.names();
    EXPECT_EQ(
        std::any_of(during.begin(), during.end(),
                    [](const std::string& n) { return n.rfind(test::temp_name_prefix, 0) == 0; }),
        mode == test::temp_mode::named);
    run.send(sig);
    EXPECT_EQ(run.wait(), 128 + sig);
    EXPECT_EQ(dir.names(), std::vector<std::string>{c.pipe});
}

// A signal that the parent ignores does not stop the run, which ends normally when the input
// does.
TEST_P(SignalDuringRun, IgnoredByTheParentStaysIgnored) {
    piped_run run(dir, argv(), c.pipe, c.pipe_as_stdin, true, sig, mode);
    ASSERT_TRUE(run.write(bytes(144, 7)));
    ASSERT_TRUE(wait_for_output(run, dir)) << "the tool wrote no temporary file";
    run.send(sig);
    run.close_input();
    EXPECT_EQ(run.wait(), 0);
    std::vector<std::string> names{c.output, c.pipe};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(dir.names(), names);
    EXPECT_EQ(test::fs::file_size(dir / c.output), c.output_size);
}

INSTANTIATE_TEST_SUITE_P(Tools, SignalDuringRun,
                         testing::Combine(testing::Values(unpacker, unpacker_from_stdin, packer),
                                          testing::ValuesIn(ending_signals),
                                          testing::Values(test::temp_mode::anonymous,
                                                          test::temp_mode::named)),
                         [](const auto& info) {
                             const int sig = std::get<1>(info.param);
                             const char* abbrev = sigabbrev_np(sig);
                             return std::get<0>(info.param).name +
                                    (abbrev ? std::string(abbrev)
                                            : "RT" + std::to_string(sig - SIGRTMIN)) +
                                    test::temp_mode_name(std::get<2>(info.param));
                         });

#endif

}  // namespace
