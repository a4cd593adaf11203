#include <cstdint>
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

namespace {

// The bytes at the start of `text` that show as text on a terminal: one printable ASCII
// character, or one whole UTF-8 sequence of a character that is no C1 control (U+0080 to
// U+009F, which some terminals obey as escapes); 0 for a byte that must be escaped: a control
// byte, or one that begins no valid UTF-8 sequence.
std::size_t printable_length(std::string_view text) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b = at(0);
    if (b >= 0x20 && b < 0x7F) return 1;
    const std::size_t length = b >= 0xC2 && b <= 0xDF   ? 2
                               : b >= 0xE0 && b <= 0xEF ? 3
                               : b >= 0xF0 && b <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || text.size() < length) return 0;
    std::uint32_t code = b & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (at(i) & 0x3F);
    }
    // The shortest form only, no surrogate, nothing past U+10FFFF, and no C1 control.
    constexpr std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
        code <= 0x9F)
        return 0;
    return length;
}

}  // namespace

std::string shown_name(std::string_view name) {
    bool plain = true;
    for (std::size_t i = 0; i < name.size() && plain;) {
        const std::size_t n = printable_length(name.substr(i));
        plain = n > 0;
        i += n;
    }
    if (plain) return std::string(name);
    // The bytes with an escape of their own inside $'...', and the letter that follows the
    // backslash for each; every other byte to escape is written in octal.
    constexpr std::string_view escaped = "\a\b\t\n\v\f\r\\'";
    constexpr std::string_view letters = "abtnvfr\\'";
    std::string out = "$'";
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        if (const std::size_t at = escaped.find(c); at != std::string_view::npos) {
            out += '\\';
            out += letters[at];
            ++i;
        } else if (const std::size_t n = printable_length(name.substr(i)); n > 0) {
            out.append(name.substr(i, n));
            i += n;
        } else {
            // Always three digits, so that a digit after it stays a digit of the name.
            const auto b = static_cast<unsigned char>(c);
            out += '\\';
            out += static_cast<char>('0' + (b >> 6));
            out += static_cast<char>('0' + ((b >> 3) & 7));
            out += static_cast<char>('0' + (b & 7));
            ++i;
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
