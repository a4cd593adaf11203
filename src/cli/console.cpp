#include <algorithm>
#include <string>

#include "console.hpp"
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

std::string shown_name(std::string_view name) {
    const auto is_control = [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    };
    if (std::none_of(name.begin(), name.end(), is_control)) return std::string(name);
    // The bytes with an escape of their own inside $'...', and the letter that follows the
    // backslash for each; every other control byte is written in octal.
    constexpr std::string_view escaped = "\a\b\t\n\v\f\r\\'";
    constexpr std::string_view letters = "abtnvfr\\'";
    std::string out = "$'";
    for (const char c : name) {
        if (const std::size_t at = escaped.find(c); at != std::string_view::npos) {
            out += '\\';
            out += letters[at];
        } else if (is_control(c)) {
            // Always three digits, so that a digit after it stays a digit of the name.
            const auto b = static_cast<unsigned char>(c);
            out += '\\';
            out += static_cast<char>('0' + (b >> 6));
            out += static_cast<char>('0' + ((b >> 3) & 7));
            out += static_cast<char>('0' + (b & 7));
        } else {
            out += c;
        }
    }
    out += '\'';
    return out;
}

void report(std::string_view program, std::string_view name, std::string_view reason) {
    const std::string shown = shown_name(name);
    std::string line;
    line.reserve(program.size() + shown.size() + reason.size() + 4);
    line.append(program).append(": ").append(shown).append(": ").append(reason);
    (void)write_line(standard_error, std::move(line));
}

void print_error_line(std::string_view text) {
    (void)write_line(standard_error, std::string(text));
}

bool standard_output_ok(std::string_view program) {
    if (stdout_error == 0) return true;
    report(program, standard_output_name, system_error_text(stdout_error));
    return false;
}

}  // namespace vokpak::cli
