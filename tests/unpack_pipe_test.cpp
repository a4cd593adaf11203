// vokunpak in pipelines: "-" as its input is the standard input, as its output the standard
// output, here through real pipes, files and terminals given to the tool as a process.
#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>
#endif
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <tuple>
#include <vector>

#include "process.hpp"
#include "support.hpp"
#include "vokpak/file_engine.hpp"

namespace {

using test::bytes;
using test::PrintTo;

constexpr std::size_t chunk_blocks = vokpak::io_chunk_records;

std::string text_of(const bytes& b) {
    return std::string(b.begin(), b.end());
}

// Standard error's lines as text: on Windows they end in CR LF.
std::string lines_of(const std::string& err) {
    std::string out;
    for (std::size_t i = 0; i < err.size(); ++i)
        if (!(err[i] == '\r' && i + 1 < err.size() && err[i + 1] == '\n')) out += err[i];
    return out;
}

// Packed data whose first block holds the bytes that a text-mode stream would change (CR LF,
// LF, Ctrl-Z) and restores to records holding LF, CR and Ctrl-Z; random blocks follow, and `odd`
// bytes after the last whole block.
bytes packed_data(std::size_t blocks, std::size_t odd = 0) {
    bytes b = test::random_bytes(blocks * 36 + odd, static_cast<std::uint32_t>(blocks + odd));
    const bytes text_bytes = {'\n', '\r', '\n', '\r', 0x1A, '\n', 0x1A, '\r', '\n'};
    if (blocks > 0) std::copy(text_bytes.begin(), text_bytes.end(), b.begin());
    return b;
}

// What `vokunpak in.zvk out.obj` writes for `packed`, run from file to file in `dir`, which it
// leaves as it was: the bytes every run through the standard streams must give.
std::string restored_from_file(const test::scratch_dir& dir, const bytes& packed) {
    test::write_file(dir / "ref.zvk", packed);
    const auto r = test::run({VOKUNPAK_TOOL, "ref.zvk", "ref.obj"}, dir.path());
    EXPECT_EQ(r.status, 0);
    const std::string restored = text_of(test::read_file(dir / "ref.obj"));
    test::fs::remove(dir / "ref.zvk");
    test::fs::remove(dir / "ref.obj");
    return restored;
}

// Piece sizes that split blocks anywhere: one byte, a byte short of a block and one past it, odd
// sizes around a page and past a pipe's usual capacity.
const std::vector<std::size_t> odd_pieces = {1, 35, 37, 4097, 65537, 36 * 1000 + 1};

// Where the tool's input comes from and its output goes.
enum class source { file, pipe, redirected };  // in.zvk by name, a pipe, or in.zvk as "< in.zvk"
enum class sink { file, pipe, redirected };    // out.obj by name, a pipe, or "> out.obj"

struct stream_case {
    const char* name;
    source from;
    sink to;
    // The tool's standard input and output are non-blocking, as a program sharing them can leave
    // them (their file status is shared): they are waited for as blocking ones.
    bool nonblocking = false;
};

const stream_case stream_cases[] = {
    {"PipeToFile", source::pipe, sink::file},
    {"FileToPipe", source::file, sink::pipe},
    {"PipeToPipe", source::pipe, sink::pipe},
    {"RedirectedToRedirected", source::redirected, sink::redirected},
    {"RedirectedToPipe", source::redirected, sink::pipe},
#ifndef _WIN32
    {"NonBlockingPipeToPipe", source::pipe, sink::pipe, true},
#endif
};

class UnpackStandardStreams : public testing::TestWithParam<std::tuple<stream_case, std::size_t>> {
};

// Every way in and out gives the bytes of a run from file to file, whatever pieces a pipe
// delivers, and leaves nothing but the input and the output behind.
TEST_P(UnpackStandardStreams, GiveTheBytesOfARunFromFileToFile) {
    const auto& [c, blocks] = GetParam();
    test::scratch_dir dir;
    const bytes packed = packed_data(blocks);
    const std::string expected = restored_from_file(dir, packed);
    ASSERT_EQ(expected.size(), blocks * 48);
    if (c.from != source::pipe) test::write_file(dir / "in.zvk", packed);

    test::launch_options o{.argv = {VOKUNPAK_TOOL, c.from == source::file ? "in.zvk" : "-",
                                    c.to == sink::file ? "out.obj" : "-"},
                           .cwd = dir.path()};
    if (c.from == source::redirected) o.stdin_path = dir / "in.zvk";
    o.stdin_pipe = c.from == source::pipe;
    if (c.to == sink::redirected) o.stdout_path = dir / "out.obj";
    o.stdout_pipe = c.to == sink::pipe;
#ifndef _WIN32
    if (c.nonblocking)
        o.before_exec = [] {
            for (int fd : {0, 1}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        };
#endif
    test::process tool(o);
    if (c.from == source::pipe) {
        EXPECT_TRUE(tool.feed(text_of(packed), odd_pieces));
    }
    const auto r = tool.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines_of(r.err), "");
    EXPECT_EQ(c.to == sink::pipe ? r.out : text_of(test::read_file(dir / "out.obj")), expected);
    std::vector<std::string> names;
    if (c.from != source::pipe) names.push_back("in.zvk");
    if (c.to != sink::pipe) names.push_back("out.obj");
    EXPECT_EQ(dir.names(), names);
    if (c.from != source::pipe) {
        EXPECT_EQ(test::read_file(dir / "in.zvk"), packed);
    }
}

// No block, one, and more than three chunks' worth with a block more.
INSTANTIATE_TEST_SUITE_P(Ways, UnpackStandardStreams,
                         testing::Combine(testing::ValuesIn(stream_cases),
                                          testing::Values(0, 1, 3 * chunk_blocks + 1)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "Blocks" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Records go out as their blocks come in, not once a chunk is full or the input has ended.
TEST(UnpackStandardStreams, RecordsOfAPipeGoOutAsTheyArrive) {
    test::scratch_dir dir;
    const bytes packed = packed_data(5, 0);
    const std::string expected = restored_from_file(dir, packed);
    test::process tool({.argv = {VOKUNPAK_TOOL, "-", "-"},
                        .cwd = dir.path(),
                        .stdin_pipe = true,
                        .stdout_pipe = true});
    // Three blocks and a part of the fourth: the three records come while the pipe stays open.
    ASSERT_TRUE(tool.feed(text_of(packed).substr(0, 3 * 36 + 20)));
    EXPECT_TRUE(tool.wait_for_output(3 * 48, std::chrono::seconds(20)));
    EXPECT_EQ(tool.output(), expected.substr(0, 3 * 48));
    // The rest completes the fourth block, and the fifth.
    ASSERT_TRUE(tool.feed(text_of(packed).substr(3 * 36 + 20)));
    EXPECT_TRUE(tool.wait_for_output(5 * 48));
    const auto r = tool.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, expected);
}

const std::string not_packed_input =
    "vokunpak: standard input: not a packed file (its size is not a multiple of 36 bytes)\n";

class UnpackPipeEndingInsideABlock : public testing::TestWithParam<std::size_t> {};

// A pipe is known to end inside a block only at its end. Records already on standard output
// stay there, and are exactly those of the whole blocks; an output file is not made at all.
// Either way the run fails as for a file of that size.
TEST_P(UnpackPipeEndingInsideABlock, FailsKeepingOnlyWhatAPipeCannotTakeBack) {
    const std::size_t odd = GetParam();
    test::scratch_dir dir;
    const std::size_t blocks = chunk_blocks + 2;
    const bytes packed = packed_data(blocks, odd);
    const std::string whole = restored_from_file(dir, bytes(packed.begin(), packed.end() - odd));

    test::process to_pipe({.argv = {VOKUNPAK_TOOL, "-", "-"},
                           .cwd = dir.path(),
                           .stdin_pipe = true,
                           .stdout_pipe = true});
    EXPECT_TRUE(to_pipe.feed(text_of(packed), odd_pieces));
    const auto piped = to_pipe.wait();
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(lines_of(piped.err), not_packed_input);
    EXPECT_EQ(piped.out, whole);

    test::process to_file(
        {.argv = {VOKUNPAK_TOOL, "-", "out.obj"}, .cwd = dir.path(), .stdin_pipe = true});
    EXPECT_TRUE(to_file.feed(text_of(packed), odd_pieces));
    const auto filed = to_file.wait();
    EXPECT_EQ(filed.status, 1);
    EXPECT_EQ(lines_of(filed.err), not_packed_input);
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(OddBytes, UnpackPipeEndingInsideABlock, testing::Values(1, 35),
                         test::count_name("Bytes"));

// "./-" is the file named "-", as input and as output, and the standard streams are left alone.
TEST(UnpackStandardStreams, DotSlashDashNamesAFile) {
    test::scratch_dir dir;
    const bytes packed = packed_data(4);
    const std::string expected = restored_from_file(dir, packed);
    test::write_file(dir / "empty", {});
    test::write_file(dir / "-", packed);
    // Standard input is empty: a run that read it would restore nothing.
    const auto from = test::run_to_end({.argv = {VOKUNPAK_TOOL, "./-", "out.obj"},
                                        .cwd = dir.path(),
                                        .stdin_path = dir / "empty"});
    EXPECT_EQ(from.status, 0);
    EXPECT_EQ(lines_of(from.err), "");
    EXPECT_EQ(text_of(test::read_file(dir / "out.obj")), expected);

    test::fs::rename(dir / "-", dir / "in.zvk");
    const auto to = test::run_to_end(
        {.argv = {VOKUNPAK_TOOL, "in.zvk", "./-"}, .cwd = dir.path(), .stdin_path = dir / "empty"});
    EXPECT_EQ(to.status, 0);
    EXPECT_EQ(to.out, "");
    EXPECT_EQ(lines_of(to.err), "");
    EXPECT_EQ(text_of(test::read_file(dir / "-")), expected);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"-", "empty", "in.zvk", "out.obj"}));
}

// Standard output that is the input file itself, as ">> in.zvk" makes it, is refused before a
// byte is written, as an output named after the input is; so is a standard input and output
// that are one file.
TEST(UnpackStandardStreams, StandardOutputThatIsTheInputIsRefused) {
    struct {
        std::vector<std::string> args;
        bool input_redirected;
    } cases[] = {{{"in.zvk", "-"}, false}, {{"-", "-"}, true}};
    for (const auto& c : cases) {
        test::scratch_dir dir;
        const bytes packed = packed_data(3);
        test::write_file(dir / "in.zvk", packed);
        std::vector<std::string> argv{VOKUNPAK_TOOL};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        test::launch_options o{
            .argv = argv, .cwd = dir.path(), .stdout_path = dir / "in.zvk", .append = true};
        if (c.input_redirected) o.stdin_path = dir / "in.zvk";
        const auto r = test::run_to_end(o);
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines_of(r.err),
                  "vokunpak: standard output: is the input file itself; not overwritten\n");
        EXPECT_EQ(test::read_file(dir / "in.zvk"), packed);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"in.zvk"});
    }
}

// The null device as both standard streams is no file the input could be.
TEST(UnpackStandardStreams, NullDeviceInAndOutIsAnEmptyRun) {
    test::scratch_dir dir;
#ifdef _WIN32
    const std::string null_device = "NUL";
#else
    const std::string null_device = "/dev/null";
#endif
    const auto r = test::run_to_end({.argv = {VOKUNPAK_TOOL, "-", "-"},
                                     .cwd = dir.path(),
                                     .stdout_path = null_device,
                                     .stdin_path = null_device});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(lines_of(r.err), "");
}

#ifndef _WIN32  // a pseudo-terminal, FIFOs and signals; the Windows console is not reproduced
// Records are never written to a terminal: the run is refused before its input is even opened,
// here a FIFO with no data, which a run that read it would wait on until it is killed.
TEST(UnpackStandardStreams, TerminalAsStandardOutputIsRefusedBeforeReading) {
    for (const char* input : {"in.zvk", "-"}) {
        test::scratch_dir dir;
        ASSERT_EQ(::mkfifo((dir / "in.zvk").c_str(), 0600), 0);
        int master = -1, slave = -1;
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        test::launch_options o{.argv = {VOKUNPAK_TOOL, input, "-"}, .cwd = dir.path()};
        if (std::string(input) == "-") o.stdin_path = dir / "in.zvk";
        o.stdout_fd = slave;
        test::process tool(o);
        ::close(slave);
        // Opened without data, so that a run reading it would wait rather than see its end. As
        // standard input the FIFO holds the tool's start until it is open; as a named input it
        // finds a reader only in a run that opens it.
        const int writer = test::open_fifo_writer(
            dir / "in.zvk", std::chrono::milliseconds(o.stdin_path.empty() ? 500 : 20'000));
        const auto r = tool.wait(std::chrono::seconds(20));
        SCOPED_TRACE(input);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(lines_of(r.err),
                  "vokunpak: standard output: is a terminal; records are not written to one\n");
        // Nothing to read: the tool, the terminal's last other holder, is gone (EIO), or it
        // would wait (EAGAIN).
        ::fcntl(master, F_SETFL, O_NONBLOCK);
        char got = 0;
        EXPECT_LT(::read(master, &got, 1), 0) << "the terminal got something";
        if (writer >= 0) ::close(writer);
        ::close(master);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"in.zvk"});
    }
}

// Nor is a packed file read from a terminal: the run is refused at once, rather than waiting
// in silence for typing and leaving an empty output after Ctrl-D, and creates nothing.
TEST(UnpackStandardStreams, TerminalAsStandardInputIsRefused) {
    test::scratch_dir dir;
    int master = -1, slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const char* terminal = ::ttyname(slave);
    ASSERT_NE(terminal, nullptr);
    test::process tool(
        {.argv = {VOKUNPAK_TOOL, "-", "out.obj"}, .cwd = dir.path(), .stdin_path = terminal});
    const auto r = tool.wait(std::chrono::seconds(20));
    ::close(slave);
    ::close(master);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(lines_of(r.err),
              "vokunpak: standard input: is a terminal; give the packed data through a pipe or a "
              "file (vokunpak - OUT < IN.zvk)\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

// A reader that goes away in the middle of a run, as "| head" does, fails the next write, which
// is reported: the run ends with status 1 rather than by SIGPIPE.
TEST(UnpackStandardStreams, ReaderGoneInTheMiddleIsAWriteError) {
    test::scratch_dir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    test::launch_options o{
        .argv = {VOKUNPAK_TOOL, "-", "-"}, .cwd = dir.path(), .stdin_pipe = true};
    o.stdout_fd = fds[1];
    test::process tool(o);
    ::close(fds[1]);
    const std::string packed = text_of(packed_data(6));
    ASSERT_TRUE(tool.feed(packed.substr(0, 3 * 36)));
    std::string got(3 * 48, '\0');
    for (std::size_t at = 0; at < got.size();) {
        const ssize_t n = ::read(fds[0], got.data() + at, got.size() - at);
        ASSERT_GT(n, 0);
        at += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    tool.feed(packed.substr(3 * 36));  // may fail: the tool may be gone by then
    const auto r = tool.wait();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vokunpak: standard output: Broken pipe\n");
    EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

// A signal that ends a run into standard output ends it by that signal, leaving nothing behind.
TEST(UnpackStandardStreams, SignalEndsARunIntoStandardOutput) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        test::scratch_dir dir;
        test::process tool({.argv = {VOKUNPAK_TOOL, "-", "-"},
                            .cwd = dir.path(),
                            .stdin_pipe = true,
                            .stdout_pipe = true});
        ASSERT_TRUE(tool.feed(text_of(packed_data(3))));
        ASSERT_TRUE(tool.wait_for_output(3 * 48));
        ::kill(tool.pid(), sig);
        EXPECT_EQ(tool.wait().status, 128 + sig) << sig;
        EXPECT_EQ(dir.names(), std::vector<std::string>{});
    }
}
#endif

}  // namespace
