// Starting a tool as a real child process on Windows: its own working directory, standard output
// to a file (captured, or a given one), standard error captured, extra environment, and the
// console events a test sends it. The counterpart of process.hpp's POSIX launcher.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "../support.hpp"

namespace test {

struct launch_options {
    std::vector<std::string> argv = {};  // argv[0] is the program's path
    std::filesystem::path cwd = {};
    std::string stdout_path = {};       // standard output goes here when named, else it is captured
    std::vector<std::string> env = {};  // NAME=VALUE, added to the inherited environment
    bool own_process_group = false;     // so that a Ctrl-Break can be sent to the child alone
};

// The command line that hands `argv` over unchanged to a program that splits it by the
// system's rules (quotes around an argument with blanks or quotes, backslashes doubled only
// before a quote).
std::wstring command_line(const std::vector<std::string>& argv);

class process {
  public:
    explicit process(const launch_options& options);
    process(const process&) = delete;
    process& operator=(const process&) = delete;
    ~process();

    std::uint32_t pid() const { return pid_; }
    // Sends Ctrl-Break to the child's process group. REQUIRES: own_process_group.
    bool send_ctrl_break() const;
    // Ends the child outright, as a task manager would, with exit code `code`.
    bool terminate(std::uint32_t code) const;

    // Waits for the end; status is the exit code (0xC000013A after a console event). A child
    // still running after `limit` is ended (status 0xDEAD). The output is as the child wrote it,
    // CR LF and all.
    run_result wait(std::chrono::milliseconds limit = std::chrono::minutes(5));
    // After wait(): the most memory the child had in use at once, in bytes, as the system
    // counts it (its peak working set, and its peak of private committed memory).
    std::uint64_t peak_working_set() const { return peak_working_set_; }
    std::uint64_t peak_private() const { return peak_private_; }

  private:
    scratch_dir capture_;
    std::string out_path_;
    bool captured_out_ = true;
    void* handle_ = nullptr;
    std::uint32_t pid_ = 0;
    std::uint64_t peak_working_set_ = 0, peak_private_ = 0;
};

inline run_result run_to_end(const launch_options& options) {
    return process(options).wait();
}

}  // namespace test
