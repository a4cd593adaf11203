#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
    captured_out_ = options.stdout_path.empty() && options.stdout_fd < 0;
    captured_err_ = options.stderr_fd < 0;
    const std::string err_path = capture_ / "stderr";
    // Everything the child needs is made before the fork.
    std::vector<std::string> words =
        options.system_program ? std::vector<std::string>{} : tool_launcher();
    words.insert(words.end(), options.argv.begin(), options.argv.end());
    std::vector<char*> args;
    for (auto& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ != 0) return;
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    const int out = options.stdout_fd >= 0
                        ? options.stdout_fd
                        : ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
    if (pid_ > 0 && !waited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

run_result process::wait(std::chrono::milliseconds limit) {
    run_result r;
    r.status = wait_for_exit(pid_, limit);
    waited_ = true;
    if (captured_out_) r.out = read_text(out_path_);
    if (captured_err_) r.err = read_text(capture_ / "stderr");
    return r;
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
