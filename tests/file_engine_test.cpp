/*
 * Runs the engine that packs 48-byte records into 36-byte ones on real files, links and FIFOs, and
 * checks the bytes, the counts, the reported status and error, and the names left in the
 * directory. A typical test makes a scratch directory, writes an input there, calls pack_file_to
 * and compares the output with test::reference_pack, the independent record loop. Event objects
 * passed to the call let a test watch the run, change files in the middle of it or answer whether
 * to stop. Where a run has to wait, a second thread plays the FIFO's writer and may send a signal
 * to the thread that packs. The last tests go through convert_file with a small codec and through
 * pack_files with many pairs.
 */
#include "vokpak/file_engine.hpp"
#include "vokpak/stoppable_events.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#endif

#include <csignal>

#include <thread>

#include "process.hpp"
#include "support.hpp"

namespace {

using test::bytes;
using vokpak::file_status;
using vokpak::pack_file_to;

// Bytes of input in one chunk: the engine counts its chunk in records, and a record is 48 bytes of
// input. The lengths and limits below are built on it, so they follow when the chunk size changes.
constexpr std::size_t chunk = vokpak::io_chunk_records * 48;

// The parameter is the length of the input in bytes.
class EngineLength : public testing::TestWithParam<std::size_t> {};

// The chunked engine and the byte-at-a-time record loop agree on every byte and count.
TEST_P(EngineLength, MatchesRecordLoop) {
    test::scratch_dir dir;
    const bytes input = test::random_bytes(GetParam(), static_cast<std::uint32_t>(GetParam()));
    test::write_file(dir / "in.obj", input);
    const std::int64_t pairs_bytes = test::reference_pack(dir / "in.obj", dir / "ref.zvk");

    test::recording_events events;
    const auto r = pack_file_to(dir / "in.obj", dir / "in.zvk", &events);
    ASSERT_EQ(r.status, file_status::ok);
    EXPECT_EQ(r.bytes_read, input.size());
    // The reference counts bytes in whole pairs, so the lowest bit is cleared before comparing: of
    // 49 bytes read, 48 count as pairs.
    EXPECT_EQ(static_cast<std::int64_t>(r.bytes_read & ~1ull), pairs_bytes);
    // The division drops an unfinished record: 95 bytes make one record and 36 bytes of output,
    // and the 47 bytes left over add nothing.
    EXPECT_EQ(r.records, input.size() / 48);
    EXPECT_EQ(r.bytes_written, input.size() / 48 * 36);
    EXPECT_EQ(test::read_file(dir / "in.zvk"), test::read_file(dir / "ref.zvk"));
    EXPECT_EQ(test::read_file(dir / "in.obj"), input);
    EXPECT_GE(events.count("created"), 1);
    EXPECT_EQ(events.count("released"), 1);
    EXPECT_TRUE(events.well_ordered());
    // The whole listing is compared, so a temporary file left behind fails the test too.
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.obj", "in.zvk", "ref.zvk"}));
}

// The small lengths lie around a pair, one record and two records. The large ones lie around a
// chunk: chunk + 47 ends in the longest possible partial record, and 2 * chunk + 50 is two chunks,
// one record and two stray bytes.
INSTANTIATE_TEST_SUITE_P(AroundPairRecordAndChunkBoundaries, EngineLength,
                         testing::Values(0, 1, 2, 46, 47, 48, 49, 50, 95, 96, 97, chunk - 1, chunk,
                                         chunk + 1, chunk + 47, 2 * chunk + 50),
                         test::count_name("Bytes"));

#ifndef _WIN32  // FIFOs, links, modes and resource limits are POSIX's; Windows: windows_test.cpp
// A pipe delivers a few bytes per read; records are assembled across reads.
TEST(Engine, AssemblesRecordsAcrossShortReads) {
    test::scratch_dir dir;
    // These are 341 bytes: seven records and five bytes that fill no record. In writes of seven
    // bytes the first record ends inside the seventh write, six bytes into it, so a read that
    // takes one write at a time never ends on that boundary.
    const bytes input = test::random_bytes(48 * 7 + 5, 11);
    ASSERT_EQ(::mkfifo((dir / "pipe.obj").c_str(), 0600), 0);
    // The writer needs a thread of its own, because opening a FIFO for reading waits until someone
    // opens it for writing, and pack_file_to does its opening in this thread.
    std::thread writer([&] {
        const int fd = test::open_fifo_writer(dir / "pipe.obj");
        ASSERT_GE(fd, 0);
        for (std::size_t i = 0; i < input.size(); i += 7) {
            ASSERT_GT(::write(fd, input.data() + i, std::min<std::size_t>(7, input.size() - i)), 0);
            // The pause gives the engine time to take these bytes before more arrive; without it
            // the pipe could fill up and hand over many pieces in one read.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::close(fd);
    });
    const auto r = pack_file_to(dir / "pipe.obj", dir / "pipe.zvk");
    // Joined before the first ASSERT, which returns from the test when it fails: destroying a
    // thread that is still joinable would terminate the whole program.
    writer.join();
    ASSERT_EQ(r.status, file_status::ok);
    EXPECT_EQ(r.bytes_read, input.size());
    EXPECT_EQ(test::read_file(dir / "pipe.zvk"), test::reference_pack(input, dir));
}

// Does nothing on purpose. Having a handler is enough to make the signal interrupt a waiting call,
// whereas the default action of SIGUSR2 would end the process.
extern "C" void note_signal(int) {}

// A caller's signal handler, installed without SA_RESTART, cuts short the wait of a FIFO's open
// for its writer: the open is made again, and the run goes on.
TEST(Engine, OpenOfAFifoInterruptedByASignalIsMadeAgain) {
    test::scratch_dir dir;
    const bytes input = test::random_bytes(48 * 3, 12);
    ASSERT_EQ(::mkfifo((dir / "pipe.obj").c_str(), 0600), 0);
    struct sigaction action {
    }, before{};
    // The braces above zeroed sa_flags, so SA_RESTART is off and the system does not resume the
    // interrupted call by itself.
    action.sa_handler = note_signal;
    ASSERT_EQ(::sigaction(SIGUSR2, &action, &before), 0);
    // The signal is aimed at this thread, the one that will wait inside pack_file_to. Sent to the
    // process as a whole, it could be delivered to the writer's thread and interrupt nothing.
    const pthread_t waiting = ::pthread_self();
    std::thread writer([&] {
        // Time for the main thread to reach the wait in open, so that the signal finds it there.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::pthread_kill(waiting, SIGUSR2);
        // The writer stays away a while longer, so the open has to be made again and wait once
        // more before there is anyone to meet.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int fd = test::open_fifo_writer(dir / "pipe.obj");
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
        ::close(fd);
    });
    const auto r = pack_file_to(dir / "pipe.obj", dir / "pipe.zvk");
    writer.join();
    ::sigaction(SIGUSR2, &before, nullptr);
    ASSERT_EQ(r.status, file_status::ok) << vokpak::system_error_text(r.error);
    EXPECT_EQ(test::read_file(dir / "pipe.zvk"), test::reference_pack(input, dir));
}

// Events that answer every question whether to stop with `stop`, and count the questions.
class answering_events final : public vokpak::stoppable_events {
  public:
    explicit answering_events(bool stop) : stop_(stop) {}
    bool stop_requested() noexcept override {
        ++asked;
        return stop_;
    }
    // How often the run asked; the test reads it after the run.
    int asked = 0;

  private:
    bool stop_;
};

// One combination of where the signal finds the run and what the events answer.
struct stop_case {
    const char* name;
    bool writer_waits;  // the run waits in the read, with a writer there, rather than in the open
    bool stop;          // what the events answer
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const stop_case& c) {
    return out << c.name;
}

class EngineStop : public testing::TestWithParam<stop_case> {};

// A signal that cuts a wait of the run short asks its stoppable events: true stops the run at
// once as a failure of the input with the system's error for an interrupted call, leaving the
// older output as it was and no temporary file; false waits on, and the run completes.
TEST_P(EngineStop, ASignalDuringAWaitAsksTheEvents) {
    const stop_case c = GetParam();
    test::scratch_dir dir;
    const bytes input = test::random_bytes(48 * 3, 13);
    const bytes older = {'o', 'l', 'd'};
    ASSERT_EQ(::mkfifo((dir / "pipe.obj").c_str(), 0600), 0);
    test::write_file(dir / "pipe.zvk", older);
    struct sigaction action {
    }, before{};
    action.sa_handler = note_signal;
    ASSERT_EQ(::sigaction(SIGUSR2, &action, &before), 0);
    const pthread_t waiting = ::pthread_self();
    std::thread writer([&] {
        // With writer_waits the FIFO is opened now and gets one record of the three. The end is
        // then kept open, so the run waits in read for more instead of seeing the end of the file.
        // Otherwise fd stays -1 and the run is still waiting in open when the signal comes.
        int fd = c.writer_waits ? test::open_fifo_writer(dir / "pipe.obj") : -1;
        if (c.writer_waits) {
            ASSERT_EQ(::write(fd, input.data(), 48), 48);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::pthread_kill(waiting, SIGUSR2);
        // Time for the run to act on the answer before the writer goes on.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // A run that stopped has no reader left to open for, or to write to.
        if (fd < 0 && !c.stop) fd = test::open_fifo_writer(dir / "pipe.obj");
        if (!c.stop) {
            // The record already written is not sent twice: 96 bytes remain after it, or all 144
            // if nothing was sent before the signal.
            const std::size_t from = c.writer_waits ? 48 : 0;
            const auto rest = static_cast<ssize_t>(input.size() - from);
            ASSERT_EQ(::write(fd, input.data() + from, input.size() - from), rest);
        }
        // Closing the last writing end is what gives the reader its end of file. Only the case
        // that stops in the open gets here with no descriptor.
        if (fd >= 0) ::close(fd);
    });
    answering_events events(c.stop);
    const auto r = pack_file_to(dir / "pipe.obj", dir / "pipe.zvk", &events);
    writer.join();
    ::sigaction(SIGUSR2, &before, nullptr);
    // One signal was sent, so there must be exactly one question: none would mean that the signal
    // was passed over.
    EXPECT_EQ(events.asked, 1);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"pipe.obj", "pipe.zvk"}));
    if (c.stop) {
        EXPECT_EQ(r.status, file_status::input_failed);
        EXPECT_EQ(r.error, EINTR);
        EXPECT_EQ(test::read_file(dir / "pipe.zvk"), older);
    } else {
        ASSERT_EQ(r.status, file_status::ok) << vokpak::system_error_text(r.error);
        EXPECT_EQ(test::read_file(dir / "pipe.zvk"), test::reference_pack(input, dir));
    }
}

// The four cases cross both places of waiting with both answers. The names become part of the test
// names, so they hold letters only.
INSTANTIATE_TEST_SUITE_P(
    Waits, EngineStop,
    testing::Values(stop_case{"OpenStops", false, true}, stop_case{"OpenWaitsOn", false, false},
                    stop_case{"ReadStops", true, true}, stop_case{"ReadWaitsOn", true, false}),
    [](const testing::TestParamInfo<stop_case>& info) { return std::string(info.param.name); });

#endif

// The same output name serves all three cases. The listing at the end shows that none of them made
// it, nor left a temporary file.
TEST(Engine, InputFailuresCreateNoOutput) {
    test::scratch_dir dir;
    test::fs::create_directory(dir / "folder.obj");
    struct {
        std::string input;
        int error;
    } cases[] = {{dir / "missing.obj", test::missing_file_error},
                 {dir / "folder.obj", test::is_directory_error},
                 {dir / "missing/in.obj", test::missing_path_error}};
    for (const auto& c : cases) {
        const auto r = pack_file_to(c.input, dir / "out.zvk");
        EXPECT_EQ(r.status, file_status::input_failed) << c.input;
        EXPECT_EQ(r.error, c.error) << c.input;
    }
    EXPECT_EQ(dir.names(), std::vector<std::string>{"folder.obj"});
}

#ifndef _WIN32
// Comparing the paths as text would catch only the first case. The others reach the same file
// through another spelling, a hard link, or a symbolic link on either side. Writing to the output
// would destroy the input, so its bytes are checked afterwards.
TEST(Engine, RefusesOutputThatIsTheInput) {
    test::scratch_dir dir;
    const bytes input = test::random_bytes(480, 5);
    test::write_file(dir / "a.zvk", input);
    ASSERT_EQ(::link((dir / "a.zvk").c_str(), (dir / "hard.zvk").c_str()), 0);
    test::fs::create_symlink("a.zvk", dir / "soft.zvk");
    struct {
        std::string input, output;
    } cases[] = {{dir / "a.zvk", dir / "a.zvk"},
                 {dir / "a.zvk", dir.path().string() + "/./a.zvk"},
                 {dir / "a.zvk", dir / "hard.zvk"},
                 {dir / "a.zvk", dir / "soft.zvk"},
                 {dir / "soft.zvk", dir / "a.zvk"}};
    for (const auto& c : cases) {
        const auto r = pack_file_to(c.input, c.output);
        EXPECT_EQ(r.status, file_status::same_file) << c.input << " -> " << c.output;
    }
    EXPECT_EQ(test::read_file(dir / "a.zvk"), input);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"a.zvk", "hard.zvk", "soft.zvk"}));
}
#endif

// The input is sound here, so each failure comes from the output's name: its directory is missing,
// or a directory already has that name. That directory must also stay empty, as a temporary file
// might have been put inside it.
TEST(Engine, OutputFailuresLeaveOlderOutputAndNoTemporary) {
    test::scratch_dir dir;
    test::write_file(dir / "in.obj", test::random_bytes(96, 1));
    test::fs::create_directory(dir / "dir.zvk");
    struct {
        std::string output;
        int error;
    } cases[] = {{dir / "missing/in.zvk", test::missing_path_error},
                 {dir / "dir.zvk", test::is_directory_error}};
    for (const auto& c : cases) {
        const auto r = pack_file_to(dir / "in.obj", c.output);
        EXPECT_EQ(r.status, file_status::output_failed) << c.output;
        EXPECT_EQ(r.error, c.error) << c.output;
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dir.zvk", "in.obj"}));
    EXPECT_TRUE(test::fs::is_empty(dir / "dir.zvk"));
}

// An output that appears while the packer writes is replaced, as an older one would be.
TEST(Engine, ReplacesAnOutputThatAppearsDuringTheRun) {
    test::scratch_dir dir;
    const bytes input = test::random_bytes(960, 6);
    test::write_file(dir / "in.obj", input);
    test::recording_events events;
    // The name was free when the run began; this puts a file there as soon as the engine first
    // reports a created file, before the output takes its name.
    events.on_first_created = [&] { test::write_file(dir / "in.zvk", {4, 5}); };
    const auto r = pack_file_to(dir / "in.obj", dir / "in.zvk", &events);
    ASSERT_EQ(r.status, file_status::ok);
    // The reference is made in a directory of its own, so that its files do not show up in the
    // listing checked below.
    test::scratch_dir ref;
    EXPECT_EQ(test::read_file(dir / "in.zvk"), test::reference_pack(input, ref));
    EXPECT_EQ(events.count("released"), 1);
    EXPECT_TRUE(events.well_ordered());
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.obj", "in.zvk"}));
}

#ifndef _WIN32
// A write that fails while a second thread is still reading (here at a file-size limit, in a
// child process so that the limit stays there) comes out as the write's errno, leaves the older
// output and no temporary file, and stops the reader instead of hanging.
TEST(Engine, WriteFailureDuringOverlappedReadIsReported) {
    test::scratch_dir dir;
    const bytes old = {1, 2, 3};
    // Eight chunks of input pack to 36/48 of their size, which is six chunks of output. That is
    // twice the limit of three chunks set in the child, so the write fails about halfway, with
    // input still left to read. The file is written before the fork, where the limit does not
    // apply.
    test::write_file(dir / "in.obj", test::random_bytes(8 * chunk + 5, 4));
    test::write_file(dir / "in.zvk", old);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(30);  // a stopped reader that never finishes ends the child by SIGALRM
        // By default SIGXFSZ would kill the child at the limit; ignored, it lets the write fail
        // with EFBIG, the error to be reported.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{3 * chunk, 3 * chunk};
        // The child's exit code tells the parent what went wrong: 10 the limit could not be set,
        // 11 the wrong status, 12 the wrong errno, 0 all as expected. _exit ends the child at
        // once, without running destructors or exit handlers on its copy of the parent's state.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
        const auto r = pack_file_to(dir / "in.obj", dir / "in.zvk");
        ::_exit(r.status != file_status::output_failed ? 11 : r.error != EFBIG ? 12 : 0);
    }
    EXPECT_EQ(test::wait_for_exit(pid), 0);
    EXPECT_EQ(test::read_file(dir / "in.zvk"), old);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.obj", "in.zvk"}));
}

TEST(Engine, ReplacedOutputKeepsItsMode) {
    test::scratch_dir dir;
    const bytes input = test::random_bytes(96, 9);
    test::write_file(dir / "in.obj", input);
    test::write_file(dir / "in.zvk", {1, 2, 3});
    // A mode that a new file would not get under the usual umask of 022, where it would be 0644,
    // so finding 0640 afterwards shows that it came from the older file.
    ASSERT_EQ(::chmod((dir / "in.zvk").c_str(), 0640), 0);
    ASSERT_EQ(pack_file_to(dir / "in.obj", dir / "in.zvk").status, file_status::ok);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "in.zvk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(test::read_file(dir / "in.zvk"), test::reference_pack(input, dir));
}

TEST(Engine, NewOutputGetsGroupWritableModeLessUmask) {
    test::scratch_dir dir;
    test::write_file(dir / "in.obj", test::random_bytes(48, 2));
    // The umask belongs to the whole process, so it is put back right after the call, before an
    // ASSERT can leave the test. With 0022 the group loses its write bit, which gives 0644.
    const mode_t old = ::umask(0022);
    const auto r = pack_file_to(dir / "in.obj", dir / "in.zvk");
    ::umask(old);
    ASSERT_EQ(r.status, file_status::ok);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "in.zvk").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}
#endif

// Four bytes become two: enough to see what the options change.
void halve(const std::uint8_t* in, std::size_t units, std::uint8_t* out) noexcept {
    for (std::size_t i = 0; i < units; ++i) {
        // Bytes 0 and 2 of each unit are kept, so 1 2 3 4 5 6 7 8 becomes 1 3 5 7.
        out[2 * i] = in[4 * i];
        out[2 * i + 1] = in[4 * i + 2];
    }
}
// The sizes of a unit before and after, which must agree with the steps of 4 and 2 in halve.
constexpr vokpak::unit_codec halver{4, 2, &halve};

TEST(Engine, OptionsRefuseExistingOutputAndPartialUnits) {
    test::scratch_dir dir;
    test::write_file(dir / "whole", {1, 2, 3, 4, 5, 6, 7, 8});
    // One whole unit and one byte more, which whole_units_only turns into a failure; pack_file_to
    // above accepts such a tail and leaves it out.
    test::write_file(dir / "ragged", {1, 2, 3, 4, 5});
    test::write_file(dir / "old", {9});
    const vokpak::file_options strict{.replace_existing = false, .whole_units_only = true};
    struct {
        std::string input, output;
        file_status status;
        std::string name, reason;  // what describe_failure says of it
    } cases[] = {{dir / "whole", dir / "old", file_status::output_exists, dir / "old",
                  "already exists; not overwritten"},
                 {dir / "ragged", dir / "new", file_status::partial_unit, dir / "ragged",
                  "ends inside a unit of 4 bytes"},
                 {dir / "missing", dir / "new", file_status::input_failed, dir / "missing",
                  test::missing_file_text},
                 {dir / "whole", dir / "whole", file_status::same_file, dir / "whole",
                  "is the input file itself; not overwritten"},
                 {dir / "whole", dir / "new", file_status::ok, "", ""}};
    // The order matters: the successful case comes last and writes to "new", which two failing
    // cases named before it. Had either of them left a file there, replace_existing = false would
    // make this one fail with output_exists. The case with "whole" on both sides shows that
    // same_file is reported in preference to output_exists, though both would be true.
    for (const auto& c : cases) {
        const auto r = vokpak::convert_file(c.input, c.output, halver, strict);
        EXPECT_EQ(r.status, c.status) << c.input << " -> " << c.output;
        if (c.status == file_status::ok) continue;
        // The failure is named after the file at fault, so the expected name is the input for some
        // statuses and the output for others.
        const auto why = vokpak::describe_failure(r, c.input, c.output);
        EXPECT_EQ(why.name, c.name);
        EXPECT_EQ(why.reason, c.reason);
    }
    EXPECT_EQ(test::read_file(dir / "old"), bytes{9});
    EXPECT_EQ(test::read_file(dir / "new"), (bytes{1, 3, 5, 7}));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"new", "old", "ragged", "whole"}));
}

TEST(Engine, ReportsProgressAfterEachChunk) {
    struct progress_events : vokpak::file_events {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
        void progress(std::uint64_t done, std::uint64_t total) noexcept override {
            seen.emplace_back(done, total);
        }
    } events;
    test::scratch_dir dir;
    // One full chunk and a short one of 100 bytes, hence two reports. The short one holds two
    // records and four stray bytes, and the last report still reaches the full size, so it counts
    // bytes read, not bytes packed.
    const std::size_t size = chunk + 100;
    test::write_file(dir / "in.obj", test::random_bytes(size, 1));
    ASSERT_EQ(pack_file_to(dir / "in.obj", dir / "in.zvk", &events).status, file_status::ok);
    using seen_t = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
    EXPECT_EQ(events.seen, (seen_t{{chunk, size}, {size, size}}));
}

// Many pairs at once: each pair's result in the order of the pairs, each output the packed
// input, a failure of one pair leaving nothing for it and the others done, for any number of
// threads (0: as many as the processor runs).
TEST(PackFiles, PacksEveryPairAndGivesEachItsResultInOrder) {
    // One thread takes the pairs in turn, three share them, and 64 are more than the twelve pairs
    // can use.
    for (const unsigned threads : {1u, 3u, 0u, 64u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        test::scratch_dir dir;
        std::vector<vokpak::file_pair> pairs;
        std::vector<bytes> inputs;
        for (int i = 0; i < 12; ++i) {
            // Input i holds i whole records and i % 5 stray bytes: input 8 has 387 bytes, which
            // make 8 records and 288 bytes of output. The record count thus identifies the pair,
            // and a result in the wrong place is noticed. Input 0 is empty and must still give an
            // output.
            inputs.push_back(test::random_bytes(48 * static_cast<std::size_t>(i) + i % 5,
                                                static_cast<std::uint32_t>(40 + i)));
            test::write_file(dir / ("in" + std::to_string(i)), inputs.back());
            pairs.push_back({dir / ("in" + std::to_string(i)), dir / ("out" + std::to_string(i))});
        }
        // Pairs 4 and 7 are made to fail, one on each side, with good pairs before and after them.
        // The files in4 and in7 stay on disk, so the listing at the end still counts twelve
        // inputs, but only ten outputs.
        pairs[4].input = dir / "missing";
        pairs[7].output = dir / "no-such-dir/out7";
        const std::vector<vokpak::file_result> results = vokpak::pack_files(pairs, threads);
        ASSERT_EQ(results.size(), pairs.size());
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            SCOPED_TRACE("pair " + std::to_string(i));
            if (i == 4 || i == 7) {
                EXPECT_EQ(results[i].status,
                          i == 4 ? file_status::input_failed : file_status::output_failed);
                EXPECT_EQ(results[i].error,
                          i == 4 ? test::missing_file_error : test::missing_path_error);
                EXPECT_FALSE(test::fs::exists(test::path_of(dir / ("out" + std::to_string(i)))));
                continue;
            }
            test::scratch_dir ref;
            const bytes expected = test::reference_pack(inputs[i], ref);
            EXPECT_EQ(results[i].status, file_status::ok);
            EXPECT_EQ(results[i].bytes_read, inputs[i].size());
            EXPECT_EQ(results[i].records, i);
            EXPECT_EQ(results[i].bytes_written, expected.size());
            EXPECT_EQ(test::read_file(pairs[i].output), expected);
        }
        EXPECT_EQ(dir.names().size(), 12u + 10u);  // the inputs and the outputs, nothing else
    }
    // No pairs give no results, even when threads are asked for.
    EXPECT_TRUE(vokpak::pack_files({}, 4).empty());
}

}  // namespace
