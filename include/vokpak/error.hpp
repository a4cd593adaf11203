// The library's failures. A file run ends with a file_status (vokpak/file_result.hpp, which
// comes with this header); the calls over buffers and streams give a std::error_code. The
// library's own conditions are vokpak::errc, in a category of its own named "vokpak"; a failed
// system call keeps the system's code in std::system_category(). `ec ==
// vokpak::errc::output_exists` compares as for any error code enum, and `ec ==
// std::errc::file_exists` holds for that code too.
#pragma once

#include "vokpak/cxx_version.hpp"

#include <system_error>
#include <type_traits>

#include "vokpak/export.hpp"
#include "vokpak/file_result.hpp"

namespace vokpak {

enum class errc {
    same_file = 1,     // the output names the input file itself
    output_exists,     // the output exists and may not be replaced
    partial_unit,      // the input ends inside a record or block that must be whole
    output_too_small,  // the output buffer is smaller than the output
    finished,          // more input for a packer or unpacker after its finish()
    // a 12-bit sample over 4095
    sample_out_of_range,
    // bytes that are no whole chunk of samples (vokpak/chunk.hpp)
    bad_chunk,
};

// The category of vokpak::errc, one object for the whole program; its name() is "vokpak".
[[nodiscard]] VOKPAK_API const std::error_category& error_category() noexcept;

[[nodiscard]] inline std::error_code make_error_code(errc e) noexcept {
    return {static_cast<int>(e), error_category()};
}

}  // namespace vokpak

template <>
struct std::is_error_code_enum<vokpak::errc> : std::true_type {};
