// Errors as std::error_code. The library's own conditions are vokpak::errc, in a category of its
// own named "vokpak"; a failed system call keeps the system's code in std::system_category().
// `ec == vokpak::errc::output_exists` compares as for any error code enum, and
// `ec == std::errc::file_exists` holds for that code too.
#pragma once

#include <system_error>
#include <type_traits>

#include "vokpak/export.hpp"
#include "vokpak/file_engine.hpp"

namespace vokpak {

enum class errc {
    same_file = 1,     // the output names the input file itself
    output_exists,     // the output exists and may not be replaced
    partial_unit,      // the input ends inside a record or block that must be whole
    output_too_small,  // the output buffer is smaller than the output
    finished,          // more input for a packer or unpacker after its finish()
};

// The category of vokpak::errc, one object for the whole program; its name() is "vokpak".
VOKPAK_API const std::error_category& error_category() noexcept;

inline std::error_code make_error_code(errc e) noexcept {
    return {static_cast<int>(e), error_category()};
}

// The error of a file result: none for ok; the system's code (std::system_category()) for
// input_failed and output_failed; same_file, output_exists or partial_unit as vokpak::errc.
VOKPAK_API std::error_code error_code_of(const file_result& result) noexcept;

}  // namespace vokpak

template <>
struct std::is_error_code_enum<vokpak::errc> : std::true_type {};
