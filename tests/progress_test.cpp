#include "progress.hpp"
#include "run_events.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <pty.h>
#endif

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#endif

#include <csignal>
#include <cstdlib>
#include <optional>
#include <thread>

#include "process.hpp"
#include "support.hpp"
#include "vokpak/file_engine.hpp"

namespace {

using namespace std::chrono_literals;
using test::PrintTo;
using vokpak::cli::byte_size_text;
using vokpak::cli::progress_meter;
using vokpak::cli::progress_text;

constexpr std::uint64_t KiB = 1024, MiB = KiB * KiB, GiB = MiB * KiB;

TEST(ByteSizeText, PicksTheUnitThatKeepsTheFigureAtLeastOne) {
    struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {{0, "0 B"},
                 {1023, "1023 B"},
                 {1024, "1.0 KiB"},
                 {1536, "1.5 KiB"},
                 {1048524, "1023.9 KiB"},  // 1023.949 KiB
                 {1048525, "1.0 MiB"},     // 1023.950 KiB would round to 1024.0
                 {5 * GiB, "5.0 GiB"},
                 {~std::uint64_t{0}, "16.0 EiB"}};
    for (const auto& c : cases) EXPECT_EQ(byte_size_text(c.bytes), c.text) << c.bytes;
}

TEST(ProgressText, ShowsDoneOfTotalShareAndRate) {
    struct {
        const char* program;
        std::uint64_t done, total;
        std::chrono::nanoseconds elapsed;
        const char* text;
    } cases[] = {
        {"vokunpak", 512 * MiB, GiB, 2s, "vokunpak: 512.0 MiB of 1.0 GiB (50%), 256.0 MiB/s"},
        {"vokpak", 299, 300, 1s, "vokpak: 299 B of 300 B (99%), 299 B/s"},  // share rounded down
        {"vokpak", 3 * MiB, 0, 2s, "vokpak: 3.0 MiB, 1.5 MiB/s"},           // size not known
        {"vokpak", 100, 300, 0s, "vokpak: 100 B of 300 B (33%)"},           // no time yet
        // done * 100 does not fit 64 bits.
        {"vokpak", ~std::uint64_t{0}, ~std::uint64_t{0}, 1s,
         "vokpak: 16.0 EiB of 16.0 EiB (100%), 16.0 EiB/s"},
        // 99.99...%, where a share taken of total / 100 would say 100.
        {"vokpak", ~std::uint64_t{0} - 1, ~std::uint64_t{0}, 0s,
         "vokpak: 16.0 EiB of 16.0 EiB (99%)"},
        // (2^64 - 2^32) * 100 / (2^64 - 1) = 99.99999997...
        {"vokpak", ~std::uint64_t{0} - 0xFFFFFFFFu, ~std::uint64_t{0}, 0s,
         "vokpak: 16.0 EiB of 16.0 EiB (99%)"},
        {"vokpak", std::uint64_t{1} << 63, ~std::uint64_t{0}, 0s,
         "vokpak: 8.0 EiB of 16.0 EiB (50%)"},
        {"vokpak", 3 * GiB, GiB, 0s, "vokpak: 3.0 GiB of 1.0 GiB (300%)"},  // grew meanwhile
    };
    for (const auto& c : cases)
        EXPECT_EQ(progress_text(c.program, c.done, c.total, c.elapsed), c.text) << c.text;
}

progress_meter::clock::time_point fake_now;
progress_meter::clock::time_point read_fake_clock() {
    return fake_now;
}

// A meter drawing into a pipe, on the fake clock.
class MeterTest : public testing::Test {
  protected:
    void SetUp() override {
#ifdef _WIN32
        ASSERT_EQ(::_pipe(fds, 65536, _O_BINARY), 0);
#else
        ASSERT_EQ(::pipe(fds), 0);
#endif
        start = fake_now = progress_meter::clock::time_point(100s);
    }
    void TearDown() override {
        if (fds[1] >= 0) ::close(fds[1]);
        ::close(fds[0]);
    }
    // Everything drawn so far.
    std::string drawn() {
        ::close(fds[1]);
        fds[1] = -1;
        std::string out;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, n);
        return out;
    }
    std::optional<progress_meter> meter;
    void make_meter(std::size_t columns = 0) {
        meter.emplace("vokunpak", fds[1], progress_meter::timing{1s, 250ms}, columns,
                      &read_fake_clock);
    }
    int fds[2] = {-1, -1};
    progress_meter::clock::time_point start;
};

TEST_F(MeterTest, DrawsNothingOnARunShorterThanTheDelay) {
    make_meter();
    fake_now = start + 999ms;
    meter->update(GiB, 2 * GiB);
    meter->finish();
    EXPECT_EQ(drawn(), "");
}

TEST_F(MeterTest, DrawsAfterTheDelayAtMostOncePerIntervalAndWipesAtTheEnd) {
    make_meter();
    const std::string first = "vokunpak: 512.0 MiB of 1.0 GiB (50%), 256.0 MiB/s";
    const std::string last = "vokunpak: 1.0 GiB of 1.0 GiB (100%), 256.0 MiB/s";
    fake_now = start + 2s;
    meter->update(512 * MiB, GiB);
    fake_now = start + 2100ms;  // within the interval: not drawn
    meter->update(600 * MiB, GiB);
    fake_now = start + 4s;
    meter->update(GiB, GiB);
    meter->finish();
    fake_now = start + 5s;
    meter->update(GiB, GiB);  // after the end: not drawn
    meter.reset();
    // The shorter last text blanks what the first one left behind it.
    EXPECT_EQ(drawn(), "\r" + first + "\r" + last + std::string(first.size() - last.size(), ' ') +
                           "\r" + std::string(last.size(), ' ') + "\r");
}

// A line that would reach the terminal's last column is cut short of it.
TEST_F(MeterTest, StaysShortOfTheTerminalsEdge) {
    make_meter(20);
    fake_now = start + 2s;
    meter->update(512 * MiB, GiB);
    meter->finish();
    EXPECT_EQ(drawn(), "\rvokunpak: 512.0 MiB\r" + std::string(19, ' ') + "\r");
}

class MeterWidth : public MeterTest, public testing::WithParamInterface<std::size_t> {};

// Updates every 10 ms for a second give four drawings, each beginning with its '\r', however
// narrow the terminal: one column wide, where no text fits, too. The wipe at the end adds its
// two where a line is on screen.
TEST_P(MeterWidth, RedrawsAtMostOncePerIntervalWhateverTheWidth) {
    const std::size_t columns = GetParam();
    make_meter(columns);
    for (int ms = 0; ms < 1000; ms += 10) {
        fake_now = start + 2s + std::chrono::milliseconds(ms);
        meter->update(static_cast<std::uint64_t>(ms) * MiB, GiB);
    }
    meter->finish();
    const std::string out = drawn();
    const auto wipe = columns == 1 ? 0 : 2;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\r') - wipe, 4) << testing::PrintToString(out);
}

INSTANTIATE_TEST_SUITE_P(Columns, MeterWidth, testing::Values(0, 1, 2, 80),
                         test::count_name("Columns"));

#ifndef _WIN32  // a pseudo-terminal; the Windows console is not reproduced under test
// What a terminal shows after `text`: its lines, trailing blanks cut, and whether any line ever
// held `marker` (redrawn text included).
struct screen {
    std::vector<std::string> lines{""};
    bool marker_seen = false;
    std::size_t widest = 0;  // the longest any line ever was
};

screen replay(const std::string& text, const std::string& marker) {
    screen s;
    std::size_t col = 0;
    for (char ch : text) {
        std::string& line = s.lines.back();
        if (ch == '\r') {
            col = 0;
        } else if (ch == '\n') {
            s.lines.emplace_back();
            col = 0;
        } else {
            if (line.size() <= col) line.resize(col + 1, ' ');
            line[col++] = ch;
            s.widest = std::max(s.widest, line.size());
            if (line.find(marker) != std::string::npos) s.marker_seen = true;
        }
    }
    for (auto& line : s.lines) line.erase(line.find_last_not_of(' ') + 1);
    return s;
}

// A tool started with standard error on a pseudo-terminal `columns` wide (0: not known),
// standard output into `stdout_to` and standard input from `stdin_from` when named;
// VOKPAK_PROGRESS_DELAY_MS is set to `delay_ms`, or unset when that is empty.
class terminal_process {
  public:
    terminal_process(const std::vector<std::string>& argv, const std::string& cwd,
                     const std::string& stdout_to, const std::string& delay_ms,
                     unsigned short columns, const std::string& stdin_from = "")
        : slave_(open_terminal(columns)),
          tool_({.argv = argv,
                 .cwd = cwd,
                 .stdout_path = stdout_to,
                 .stdin_path = stdin_from,
                 .stderr_fd = slave_,
                 .env = {delay_ms.empty() ? "VOKPAK_PROGRESS_DELAY_MS"
                                          : "VOKPAK_PROGRESS_DELAY_MS=" + delay_ms},
                 .before_exec = [] {
                     // A signal that dumps core would leave its core file in the directory.
                     const rlimit no_core{0, 0};
                     ::setrlimit(RLIMIT_CORE, &no_core);
                 }}) {
        ::close(slave_);
    }
    ~terminal_process() {
        if (master_ >= 0) ::close(master_);
    }
    pid_t pid() const { return tool_.pid(); }
    // Reads what the terminal shows until it holds `text`; false when the tool ended first or
    // nothing more came for a minute.
    bool read_until(const std::string& text) {
        while (terminal.find(text) == std::string::npos) {
            if (!read_more()) return false;
        }
        return true;
    }
    // Reads the rest and waits for the end; the exit status, or 128 + the ending signal. Ends
    // with EIO once the child, the last holder of the terminal's other side, is gone, or when
    // nothing more has come for a minute (the child is then killed).
    int finish() {
        while (read_more()) {
        }
        ::close(master_);
        master_ = -1;
        return tool_.wait(std::chrono::seconds(10)).status;
    }

    std::string terminal;  // everything written to standard error so far

  private:
    // Opens the pseudo-terminal; returns the side the tool gets.
    int open_terminal(unsigned short columns) {
        int slave = -1;
        struct winsize size {};
        size.ws_col = columns;
        size.ws_row = columns ? 24 : 0;
        if (::openpty(&master_, &slave, nullptr, nullptr, &size) != 0) std::abort();
        return slave;
    }
    bool read_more() {
        char buf[4096];
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 60'000) <= 0) return false;
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        terminal.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    int slave_;
    test::process tool_;
};

struct terminal_run {
    int status = -1;
    std::string terminal;  // everything written to standard error
};

terminal_run run_on_terminal(const std::vector<std::string>& argv, const std::string& cwd,
                             const std::string& stdout_to, const std::string& delay_ms,
                             unsigned short columns, const std::string& stdin_from) {
    terminal_process p(argv, cwd, stdout_to, delay_ms, columns, stdin_from);
    terminal_run r;
    r.status = p.finish();
    r.terminal = p.terminal;
    return r;
}
#endif

constexpr std::size_t chunk_records = vokpak::io_chunk_records;

#ifndef _WIN32
struct terminal_case {
    const char* name;
    const char* tool;
    std::vector<std::string> args;
    std::string input;  // created in the run's directory
    std::size_t input_size;
    std::string delay_ms;
    int status;
    std::string out;
    std::vector<std::string> screen_after;
    bool progress_seen;
    unsigned short columns = 0;
    bool input_as_stdin = false;  // the input is standard input ("< in.zvk") rather than named
    bool total_shown = true;      // the line shows the input's size
};

class ProgressOnTerminal : public testing::TestWithParam<terminal_case> {};

// On a terminal the progress line shows and is wiped, so that the screen ends as a run without
// it would leave it; standard output is untouched.
TEST_P(ProgressOnTerminal, ShowsAndWipesTheLine) {
    const auto& c = GetParam();
    test::scratch_dir dir, capture;
    test::write_file(dir / c.input, test::random_bytes(c.input_size, 2));
    std::vector<std::string> argv{c.tool};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = run_on_terminal(argv, dir.path(), capture / "stdout", c.delay_ms, c.columns,
                                   c.input_as_stdin ? dir / c.input : "");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(test::read_text(capture / "stdout"), c.out);
    const std::string program = test::fs::path(c.tool).filename().string() + ": ";
    const screen s = replay(r.terminal, program);
    EXPECT_EQ(s.lines, c.screen_after) << testing::PrintToString(r.terminal);
    EXPECT_EQ(s.marker_seen, c.progress_seen) << testing::PrintToString(r.terminal);
    if (c.progress_seen && c.columns == 0) {  // a narrow terminal cuts the line short
        EXPECT_EQ(r.terminal.find(" of ") != std::string::npos, c.total_shown)
            << testing::PrintToString(r.terminal);
    }
    if (c.columns > 0) {
        EXPECT_LT(s.widest, c.columns) << testing::PrintToString(r.terminal);
    }
}
#endif

const std::size_t blocks_size = (3 * chunk_records + 1) * 36;
const std::size_t records_size = (3 * chunk_records + 1) * 48;
const std::string pack_out = test::pack_output(records_size, blocks_size, 25);

#ifndef _WIN32
INSTANTIATE_TEST_SUITE_P(
    Runs, ProgressOnTerminal,
    testing::Values(
        terminal_case{"Unpack",
                      VOKUNPAK_TOOL,
                      {"in.zvk", "out.obj"},
                      "in.zvk",
                      blocks_size,
                      "0",
                      0,
                      "",
                      {""},
                      true},
        terminal_case{
            "Pack", VOKPAK_TOOL, {"in.obj"}, "in.obj", records_size, "0", 0, pack_out, {""}, true},
        // A regular file as standard input has its size known.
        terminal_case{"UnpackStandardInput",
                      VOKUNPAK_TOOL,
                      {"-", "out.obj"},
                      "in.zvk",
                      blocks_size,
                      "0",
                      0,
                      "",
                      {""},
                      true,
                      0,
                      true},
        // The line is gone before the failure is reported on the same terminal.
        terminal_case{
            "UnpackFailure",
            VOKUNPAK_TOOL,
            {"in.zvk", "out.obj"},
            "in.zvk",
            blocks_size + 1,
            "0",
            1,
            "",
            {"vokunpak: in.zvk: not a packed file (its size is not a multiple of 36 bytes)", ""},
            true},
        // A narrow terminal gets a line cut short of its edge.
        terminal_case{"UnpackNarrow",
                      VOKUNPAK_TOOL,
                      {"in.zvk", "out.obj"},
                      "in.zvk",
                      blocks_size,
                      "0",
                      0,
                      "",
                      {""},
                      true,
                      16},
        // A short run under the default one-second delay shows nothing.
        terminal_case{"ShortUnpack",
                      VOKUNPAK_TOOL,
                      {"in.zvk", "out.obj"},
                      "in.zvk",
                      3600,
                      "",
                      0,
                      "",
                      {""},
                      false},
        terminal_case{"ShortPack",
                      VOKPAK_TOOL,
                      {"in.obj"},
                      "in.obj",
                      4800,
                      "",
                      0,
                      test::pack_output(4800, 3600, 25),
                      {""},
                      false}),
    [](const auto& info) { return info.param.name; });

// A signal that ends a run while its progress line shows wipes the line first, so that the
// shell's next prompt starts on a clean line.
TEST(ProgressLine, IsWipedWhenASignalEndsTheRun) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) {
        test::scratch_dir dir, capture;
        ASSERT_EQ(::mkfifo((dir / "in.obj").c_str(), 0600), 0);
        terminal_process tool({VOKPAK_TOOL, "in.obj"}, dir.path(), capture / "stdout", "0", 80);
        // A whole chunk through the pipe makes the run report progress, then wait for more.
        const int writer = test::open_fifo_writer(dir / "in.obj");
        ASSERT_GE(writer, 0);
        const test::bytes chunk = test::random_bytes(chunk_records * 48, 4);
        ASSERT_EQ(::write(writer, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
        ASSERT_TRUE(tool.read_until("vokpak: ")) << testing::PrintToString(tool.terminal);
        ::kill(tool.pid(), sig);
        EXPECT_EQ(tool.finish(), 128 + sig);
        ::close(writer);
        const screen s = replay(tool.terminal, "vokpak: ");
        EXPECT_TRUE(s.marker_seen);
        EXPECT_EQ(s.lines, std::vector<std::string>{""}) << testing::PrintToString(tool.terminal);
        EXPECT_EQ(dir.names(), std::vector<std::string>{"in.obj"});
    }
}
#endif

#ifndef _WIN32
// From a pipe, whose size is not known, the line shows the bytes so far without a total, and is
// wiped at the end as ever.
TEST(ProgressLine, ShowsNoTotalForAPipe) {
    test::scratch_dir dir, capture;
    ASSERT_EQ(::mkfifo((dir / "in.zvk").c_str(), 0600), 0);
    const test::bytes blocks = test::random_bytes(2 * chunk_records * 36, 5);
    std::thread writer([&] { test::write_fifo(dir / "in.zvk", blocks); });
    terminal_process tool({VOKUNPAK_TOOL, "-", "-"}, dir.path(), capture / "stdout", "0", 80,
                          dir / "in.zvk");
    const int status = tool.finish();
    writer.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(test::fs::file_size(capture / "stdout"), 2 * chunk_records * 48);
    const screen s = replay(tool.terminal, "vokunpak: ");
    EXPECT_TRUE(s.marker_seen) << testing::PrintToString(tool.terminal);
    EXPECT_EQ(tool.terminal.find(" of "), std::string::npos)
        << testing::PrintToString(tool.terminal);
    EXPECT_EQ(s.lines, std::vector<std::string>{""}) << testing::PrintToString(tool.terminal);
}
#endif

// Sets an environment variable for one test.
class scoped_env {
  public:
#ifdef _WIN32
    // An empty value removes the variable, as an unset one.
    scoped_env(const char* name, const char* value) : name_(name) {
        ::_putenv_s(name, value);
    }
    ~scoped_env() {
        ::_putenv_s(name_, "");
    }
#else
    scoped_env(const char* name, const char* value) : name_(name) {
        ::setenv(name, value, 1);
    }
    ~scoped_env() {
        ::unsetenv(name_);
    }
#endif

  private:
    const char* name_;
};

// Only a whole number of milliseconds replaces the delay; anything else leaves the second.
TEST(ProgressTiming, DelayFromTheEnvironment) {
    struct {
        const char* value;
        std::chrono::milliseconds delay;
    } cases[] = {{"0", 0ms},      {"250", 250ms}, {"", 1000ms},  {"abc", 1000ms},
                 {"12x", 1000ms}, {"-1", 1000ms}, {" 5", 1000ms}};
    for (const auto& c : cases) {
        scoped_env delay("VOKPAK_PROGRESS_DELAY_MS", c.value);
        EXPECT_EQ(vokpak::cli::progress_timing_from_environment().delay, c.delay) << c.value;
    }
    EXPECT_EQ(vokpak::cli::progress_timing_from_environment().delay, 1000ms);  // unset
}

// Redirected standard error never gets the line, however short the delay.
TEST(ProgressRedirected, StandardErrorToAFileStaysEmpty) {
    scoped_env delay("VOKPAK_PROGRESS_DELAY_MS", "0");
    test::scratch_dir dir;
    test::write_file(dir / "in.obj", test::random_bytes(records_size, 3));
    const auto packed = test::run({VOKPAK_TOOL, "in.obj"}, dir.path());
    EXPECT_EQ(packed.status, 0);
    EXPECT_EQ(packed.out, pack_out);
    EXPECT_EQ(packed.err, "");
    const auto unpacked = test::run({VOKUNPAK_TOOL, "in.zvk", "out.obj"}, dir.path());
    EXPECT_EQ(unpacked.status, 0);
    EXPECT_EQ(unpacked.out, "");
    EXPECT_EQ(unpacked.err, "");
}

}  // namespace
