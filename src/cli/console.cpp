#include <cerrno>
#include <cstring>
#include <iostream>

#include "front_end.hpp"

namespace vokpak::cli {

namespace {
// errno of the first line that did not reach standard output; the stream keeps only its state.
int stdout_errno = 0;
bool stdout_failed = false;
}  // namespace

void print_line(std::string_view text) {
    errno = 0;
    std::cout << text << std::endl;
    if (!std::cout && !stdout_failed) {
        stdout_failed = true;
        stdout_errno = errno;
    }
}

void report(std::string_view program, std::string_view name, std::string_view reason) {
    std::cerr << program << ": " << name << ": " << reason << '\n' << std::flush;
}

bool standard_output_ok(std::string_view program) {
    if (!stdout_failed && std::cout) return true;
    report(program, "standard output", stdout_errno ? std::strerror(stdout_errno) : "write error");
    return false;
}

}  // namespace vokpak::cli
