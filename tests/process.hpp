// Starting a tool as a real child process, the one launcher of the tests on each platform
// (process_posix.cpp, windows/process_win32.cpp): its own working directory, standard output to
// a file (captured, or a given one), standard error captured, extra environment, and what a
// test needs of the platform besides. A program built here starts through the emulator of a
// cross build, as the tests themselves do.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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
    std::string out;
    std::string err;
};

struct launch_options {
    std::vector<std::string> argv = {};  // argv[0] is the program's path
    std::filesystem::path cwd = {};      // the test's own working directory when empty
    std::string stdout_path = {};  // standard output goes here when named, else it is captured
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

    // Waits for the end. A child still running after `limit` is ended (POSIX: by SIGKILL,
    // status 128 + 9; Windows: status 0xDEAD). The output is as the child wrote it, CR LF and
    // all on Windows.
    run_result wait(std::chrono::milliseconds limit = std::chrono::minutes(5));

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
    scratch_dir capture_;
    std::string out_path_;
    bool captured_out_ = true;
    bool captured_err_ = true;
#ifdef _WIN32
    void* handle_ = nullptr;
    std::uint32_t pid_ = 0;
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
