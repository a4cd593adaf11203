// Starting a tool as a real child process, the one launcher of the tests on each platform
// (process_posix.cpp, windows/process_win32.cpp): its own working directory, standard input
// from a file or a pipe the test writes, standard output to a file (captured, or a given one) or
// a pipe the test reads, standard error captured, extra environment, and what a test needs of
// the platform besides. A program built here starts through the emulator of a cross build, as
// the tests themselves do.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/types.h>
#endif

#include "support.hpp"

namespace test {

struct run_result {
    // The exit status; on POSIX systems 128 + the signal number when a signal ended the child,
    // on Windows 0xC000013A after a console event.
    int status = -1;
    std::string out;  // as the child wrote it; through stdout_pipe, its bytes exactly
    std::string err;
};

struct launch_options {
    std::vector<std::string> argv = {};  // argv[0] is the program's path
    std::filesystem::path cwd = {};      // the test's own working directory when empty
    std::string stdout_path = {};  // standard output goes here when named, else it is captured
    bool append = false;           // stdout_path is appended to rather than emptied
    // Standard input from this file when named (a FIFO: the child starts once a writer opens
    // it); else the test's own on POSIX systems, the null device on Windows.
    std::string stdin_path = {};
    bool stdin_pipe = false;   // or from a pipe that feed() writes and close_input() ends
    bool stdout_pipe = false;  // standard output into a pipe, read as it comes (see output())
#ifdef _WIN32
    void* stderr_handle = nullptr;      // or standard error onto this inheritable handle
    std::vector<std::string> env = {};  // NAME=VALUE, added to the inherited environment
    bool own_process_group = false;     // so that a Ctrl-Break can be sent to the child alone
#else
    int stdout_fd = -1;  // or standard output onto this descriptor, when >= 0
    int stderr_fd = -1;  // or standard error onto this descriptor, when >= 0
    // NAME=VALUE, added to the inherited environment, or NAME alone, removed from it.
    std::vector<std::string> env = {};
    // argv[0] is a program of this system, found on PATH and started without the emulator.
    bool system_program = false;
    std::function<void()> before_exec = {};  // runs in the child after the redirections
#endif
};

class process {
  public:
    explicit process(const launch_options& options);
    process(const process&) = delete;
    process& operator=(const process&) = delete;
    // Ends a child that still runs.
    ~process();

    // Waits for the end, with the input pipe closed first. A child still running after `limit`
    // is ended (POSIX: by SIGKILL, status 128 + 9; Windows: status 0xDEAD). The output is as the
    // child wrote it, CR LF and all on Windows.
    run_result wait(std::chrono::milliseconds limit = std::chrono::minutes(5));

    // Writes `data` into the standard input pipe: in pieces of the sizes `pieces` gives in
    // turn, each only once the child has read all before it (on Windows, which cannot tell,
    // after a pause), so that a read of the child gets one piece; in one go when `pieces` is
    // empty. False when a write failed (the child no longer reads) or the child left a piece
    // unread for a minute.
    // REQUIRES: stdin_pipe; no zero in `pieces`.
    bool feed(const std::string& data, const std::vector<std::size_t>& pieces = {});
    // Closes the standard input pipe: the child reads its end.
    void close_input();
    // What came through the standard output pipe so far. REQUIRES: stdout_pipe.
    std::string output() const;
    // Waits until at least `n` bytes came through the standard output pipe; false when the
    // pipe ended or `limit` passed first. REQUIRES: stdout_pipe.
    bool wait_for_output(std::size_t n,
                         std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

#ifdef _WIN32
    std::uint32_t pid() const {
        return pid_;
    }
    // Sends Ctrl-Break to the child's process group. REQUIRES: own_process_group.
    bool send_ctrl_break() const;
    // Ends the child outright, as a task manager would, with exit code `code`.
    bool terminate(std::uint32_t code) const;
    // After wait(): the most memory the child had in use at once, in bytes, as the system
    // counts it (its peak working set, and its peak of private committed memory).
    std::uint64_t peak_working_set() const {
        return peak_working_set_;
    }
    std::uint64_t peak_private() const {
        return peak_private_;
    }
#else
    pid_t pid() const {
        return pid_;
    }
#endif

  private:
    // The bytes of the standard output pipe, gathered by a thread of their own.
    struct piped_output {
        mutable std::mutex m;
        mutable std::condition_variable changed;
        std::string bytes;
        bool ended = false;
        void add(const char* data, std::size_t n);
        void end();
    };
    // Starts the thread that reads the standard output pipe's end `read_end` until it ends.
    void start_reading(std::intptr_t read_end);
    // Joins that thread once the pipe has ended.
    void finish_reading();

    scratch_dir capture_;
    std::string out_path_;
    bool captured_out_ = true;
    bool captured_err_ = true;
    std::intptr_t input_ = -1;  // the test's end of the standard input pipe, while open
    std::unique_ptr<piped_output> piped_;
    std::thread reader_;
#ifdef _WIN32
    void* handle_ = nullptr;
    std::uint32_t pid_ = 0;
    std::uint32_t start_error_ = 0;  // the system's error when the process could not be started
    std::uint64_t peak_working_set_ = 0, peak_private_ = 0;
#else
    pid_t pid_ = -1;
    bool waited_ = false;
#endif
};

inline run_result run_to_end(const launch_options& options) {
    return process(options).wait();
}

// How long a whole run of `options` takes, from the start of the child to its end: the shortest
// of `runs` runs, `after_each` undoing what each made; nothing when a run failed.
std::optional<std::chrono::duration<double>> shortest_run(const launch_options& options, int runs,
                                                          const std::function<void()>& after_each);

// Runs `argv` (a program built here) with its working directory `cwd`, standard output and
// error captured; standard output goes to `stdout_to` instead when one is named. The captured
// output is read as text: on Windows every CR LF becomes "\n".
run_result run(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
               const std::string& stdout_to = "");

#ifdef _WIN32
// The command line that hands `argv` over unchanged to a program that splits it by the
// system's rules (quotes around an argument with blanks or quotes, backslashes doubled only
// before a quote).
std::wstring command_line(const std::vector<std::string>& argv);
#else
// Waits for the child `pid` to end and returns its exit status, or 128 + the signal that ended
// it. A child still running after `limit` is killed (128 + SIGKILL), so a child that hangs fails
// its test rather than holding up the run.
int wait_for_exit(pid_t pid, std::chrono::milliseconds limit = std::chrono::minutes(5));
#endif

}  // namespace test
