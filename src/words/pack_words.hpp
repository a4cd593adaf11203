// vokpak's words on success: the name of the packed file and the statistics and warning it
// prints for a count of bytes read. Pure functions of their arguments, with no console, so that
// the npm package's module builds them too and the page says what the tool says.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vokpak::cli {

// The ending of every packed file's name.
inline constexpr std::string_view packed_extension = ".zvk";

// The packed file's name: the input name cut at the first '.' of its last path component,
// plus ".zvk", so that the output always lands beside its input.
std::string output_name(const std::string& input);

// The three figures of the statistics lines for `bytes_read` input bytes: the bytes of whole
// byte pairs, three quarters of them rounded up, and the share saved in whole per cent.
struct statistics {
    std::int64_t read;
    std::int64_t written;
    std::int64_t percent;
};
statistics statistics_of(std::uint64_t bytes_read);

// The three statistics lines vokpak prints for `bytes_read` input bytes.
std::array<std::string, 3> statistics_lines(std::uint64_t bytes_read);

// vokpak's warning for the bytes after the last whole record of `bytes_read` input bytes, as it
// follows "vokpak: NAME: "; empty when there are none.
std::string trailing_warning(std::uint64_t bytes_read);

}  // namespace vokpak::cli
