#include <string>

#include "front_end.hpp"
#include "terminal.hpp"
#include "vokpak/file_engine.hpp"

namespace vokpak::cli {

namespace {
// The error of the first line that did not reach standard output.
int stdout_error = 0;

// Each line goes out in one write, ended by its newline, so that it reaches the console at once
// and never mixes with the lines of another process writing to the same place.
int write_line(int fd, std::string line) noexcept {
    line += '\n';
    return write_all(fd, line);
}
}  // namespace

void print_line(std::string_view text) {
    const int e = write_line(standard_output, std::string(text));
    if (e != 0 && stdout_error == 0) stdout_error = e;
}

void report(std::string_view program, std::string_view name, std::string_view reason) {
    std::string line;
    line.reserve(program.size() + name.size() + reason.size() + 4);
    line.append(program).append(": ").append(name).append(": ").append(reason);
    (void)write_line(standard_error, std::move(line));
}

void print_error_line(std::string_view text) {
    (void)write_line(standard_error, std::string(text));
}

bool standard_output_ok(std::string_view program) {
    if (stdout_error == 0) return true;
    report(program, "standard output", system_error_text(stdout_error));
    return false;
}

}  // namespace vokpak::cli
