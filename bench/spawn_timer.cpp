// Times two commands run alternately as child processes, each with its standard output and error
// on /dev/null, and prints the median or best wall time of each and their ratio. Files named
// with -r are removed before every run, outside the timing, so that each run makes a new output.
//
//   vokpak_spawn_timer RUNS median|best [-r PATH]... -- COMMAND... -- YARDSTICK...
//
// Output: one line "COMMAND_SECONDS YARDSTICK_SECONDS RATIO".
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

double run_once(const std::vector<char*>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s\n", argv[0]);
        std::exit(2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto stop = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(2);
    }
    return std::chrono::duration<double>(stop - start).count();
}

double summary(std::vector<double> t, bool best) {
    std::sort(t.begin(), t.end());
    if (best) return t.front();
    const std::size_t n = t.size();
    return n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: %s RUNS median|best [-r PATH]... -- COMMAND... -- YARDSTICK...\n",
                     argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const bool best = std::strcmp(argv[2], "best") == 0;
    std::vector<const char*> remove;
    std::vector<std::vector<char*>> commands;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "-r") == 0 && i + 1 < argc && commands.empty()) {
            remove.push_back(argv[++i]);
        } else if (std::strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
        } else if (!commands.empty()) {
            commands.back().push_back(argv[i]);
        }
    }
    if (runs < 1 || commands.size() != 2 || commands[0].empty() || commands[1].empty()) {
        std::fprintf(stderr, "%s: need RUNS and two commands\n", argv[0]);
        return 2;
    }
    std::vector<double> times[2];
    for (int r = 0; r < runs; ++r) {
        for (int c = 0; c < 2; ++c) {
            for (const char* path : remove) ::unlink(path);
            std::vector<char*> argv_c = commands[c];
            argv_c.push_back(nullptr);
            times[c].push_back(run_once(argv_c));
        }
    }
    for (const char* path : remove) ::unlink(path);
    const double a = summary(times[0], best), b = summary(times[1], best);
    std::printf("%.6f %.6f %.3f\n", a, b, a / b);
    return 0;
}
