#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

#include "process.hpp"

namespace test {

namespace {

// The words that start a program built here before its own: none natively; on a cross build the
// emulator that runs the tests themselves, since a foreign binary cannot be exec'd directly. The
// build names it in VOKPAK_TOOL_LAUNCHER as a list of string literals.
const std::vector<std::string>& tool_launcher() {
    static const std::vector<std::string> words = {
#ifdef VOKPAK_TOOL_LAUNCHER
        VOKPAK_TOOL_LAUNCHER
#endif
    };
    return words;
}

}  // namespace

process::process(const launch_options& options) {
    out_path_ = options.stdout_path.empty() ? capture_ / "stdout" : options.stdout_path;
    captured_out_ = options.stdout_path.empty() && options.stdout_fd < 0 && !options.stdout_pipe;
    captured_err_ = options.stderr_fd < 0;
    const std::string err_path = capture_ / "stderr";
    // Kept from every other child the test starts meanwhile: each child gets its own ends only.
    int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};
    if ((options.stdin_pipe && ::pipe2(in_pipe, O_CLOEXEC) != 0) ||
        (options.stdout_pipe && ::pipe2(out_pipe, O_CLOEXEC) != 0))
        std::abort();
    const int out_flags = O_WRONLY | O_CREAT | (options.append ? O_APPEND : O_TRUNC);
    // Everything the child needs is made before the fork.
    std::vector<std::string> words =
        options.system_program ? std::vector<std::string>{} : tool_launcher();
    words.insert(words.end(), options.argv.begin(), options.argv.end());
    std::vector<char*> args;
    for (auto& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ != 0) {
        if (options.stdin_pipe) {
            ::close(in_pipe[0]);
            input_ = in_pipe[1];
        }
        if (options.stdout_pipe) {
            ::close(out_pipe[1]);
            start_reading(out_pipe[0]);
        }
        return;
    }
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    // A FIFO holds the child here until the test opens it for writing.
    if (options.stdin_pipe || !options.stdin_path.empty()) {
        const int in =
            options.stdin_pipe ? in_pipe[0] : ::open(options.stdin_path.c_str(), O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0) ::_exit(126);
    }
    const int out = options.stdout_pipe      ? out_pipe[1]
                    : options.stdout_fd >= 0 ? options.stdout_fd
                                             : ::open(out_path_.c_str(), out_flags, 0644);
    const int err = options.stderr_fd >= 0
                        ? options.stderr_fd
                        : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    // Only the three standard descriptors reach the child, so descriptor numbers and counts of
    // system calls are those of the tool alone.
    ::close_range(3, ~0u, 0);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const auto& e : options.env) {
        if (e.find('=') == std::string::npos)
            ::unsetenv(e.c_str());
        else
            ::putenv(const_cast<char*>(e.c_str()));
    }
    if (options.before_exec) options.before_exec();
    ::execvp(args[0], args.data());
    ::_exit(127);
}

process::~process() {
    close_input();
    if (pid_ > 0 && !waited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    finish_reading();
}

run_result process::wait(std::chrono::milliseconds limit) {
    run_result r;
    close_input();
    r.status = wait_for_exit(pid_, limit);
    waited_ = true;
    finish_reading();
    if (piped_) r.out = output();
    if (captured_out_) r.out = read_text(out_path_);
    if (captured_err_) r.err = read_text(capture_ / "stderr");
    return r;
}

void process::start_reading(std::intptr_t read_end) {
    piped_ = std::make_unique<piped_output>();
    reader_ = std::thread([fd = static_cast<int>(read_end), &out = *piped_] {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            out.add(buf, static_cast<std::size_t>(n));
        }
        ::close(fd);
        out.end();
    });
}

namespace {

// Waits until the pipe whose writing end is `fd` holds nothing: its reader took every byte.
// False when the reader is gone or took nothing for a minute.
bool drained(int fd) {
    for (int waited_ms = 0; waited_ms < 60'000; ++waited_ms) {
        int unread = 0;
        if (::ioctl(fd, FIONREAD, &unread) != 0) return false;
        if (unread == 0) return true;
        pollfd p{fd, 0, 0};
        if (::poll(&p, 1, 1) > 0 && (p.revents & POLLERR)) return false;  // no reader left
    }
    return false;
}

}  // namespace

bool process::feed(const std::string& data, const std::vector<std::size_t>& pieces) {
    // A child that stopped reading fails the write instead of ending the test by SIGPIPE; every
    // child has the signal's default action back.
    ::signal(SIGPIPE, SIG_IGN);
    const int fd = static_cast<int>(input_);
    std::size_t at = 0;
    for (std::size_t i = 0; at < data.size(); ++i) {
        std::size_t n = data.size() - at;
        if (!pieces.empty()) {
            n = std::min(n, pieces[i % pieces.size()]);
            if (!drained(fd)) return false;
        }
        for (const std::size_t end = at + n; at < end;) {
            const ssize_t w = ::write(fd, data.data() + at, end - at);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            at += static_cast<std::size_t>(w);
        }
    }
    return true;
}

void process::close_input() {
    if (input_ < 0) return;
    ::close(static_cast<int>(input_));
    input_ = -1;
}

int wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
    int wstatus = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (::waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

run_result run(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
               const std::string& stdout_to) {
    return process({.argv = argv, .cwd = cwd, .stdout_path = stdout_to}).wait();
}

}  // namespace test
