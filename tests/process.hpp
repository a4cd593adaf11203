// Starting the tool as a real child process with the conditions a fault test needs: its own
// working directory, standard output to a file or a given descriptor, extra environment, and
// a hook run in the child just before exec (resource limits, another user, ignored signals).
// argv[0] is a program built here (or one on PATH, natively): it starts through the launcher.
#pragma once

#ifdef _WIN32
#include "windows/process_win32.hpp"
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support.hpp"

namespace test {

struct launch_options {
    std::vector<std::string> argv;
    std::string cwd;
    std::string stdout_path;            // standard output goes here when named, else it is captured
    int stdout_fd = -1;                 // or onto this descriptor when >= 0
    std::vector<std::string> env;       // NAME=VALUE, added to the inherited environment
    std::function<void()> before_exec;  // runs in the child after the redirections
};

class process {
  public:
    explicit process(const launch_options& options) : capture_(std::make_unique<scratch_dir>()) {
        out_path_ = options.stdout_path.empty() ? *capture_ / "stdout" : options.stdout_path;
        captured_out_ = options.stdout_path.empty() && options.stdout_fd < 0;
        const std::string err_path = *capture_ / "stderr";
        pid_ = ::fork();
        if (pid_ != 0) return;
        if (::chdir(options.cwd.c_str()) != 0) ::_exit(126);
        int out = options.stdout_fd >= 0
                      ? options.stdout_fd
                      : ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        // Only the three standard descriptors reach the tool, so descriptor numbers and
        // counts of system calls are those of the tool alone.
        ::close_range(3, ~0u, 0);
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const auto& e : options.env) ::putenv(const_cast<char*>(e.c_str()));
        if (options.before_exec) options.before_exec();
        exec_tool(options.argv);
        ::_exit(127);
    }
    process(const process&) = delete;
    process& operator=(const process&) = delete;
    ~process() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // Waits for the end; status is the exit status, or 128 + the signal that ended it. A child
    // still running after `limit` is killed (status 128 + SIGKILL).
    run_result wait(std::chrono::milliseconds limit = std::chrono::minutes(5)) {
        run_result r;
        r.status = wait_for_exit(pid_, limit);
        waited_ = true;
        auto text = [](const std::string& p) {
            auto b = read_file(p);
            return std::string(b.begin(), b.end());
        };
        if (captured_out_) r.out = text(out_path_);
        r.err = text(*capture_ / "stderr");
        return r;
    }

  private:
    std::unique_ptr<scratch_dir> capture_;
    std::string out_path_;
    bool captured_out_ = true;
    pid_t pid_ = -1;
    bool waited_ = false;
};

inline run_result run_to_end(const launch_options& options) {
    return process(options).wait();
}

}  // namespace test
#endif
