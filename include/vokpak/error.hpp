// The library's failures. A file run ends with a file_status; the calls over buffers and streams
// give a std::error_code. The library's own conditions are vokpak::errc, in a category of its own
// named "vokpak"; a failed system call keeps the system's code in std::system_category().
// `ec == vokpak::errc::output_exists` compares as for any error code enum, and
// `ec == std::errc::file_exists` holds for that code too.
#pragma once

#include "vokpak/cxx_version.hpp"

#include <cstddef>
#include <string>
#include <system_error>
#include <type_traits>

#include "vokpak/export.hpp"

namespace vokpak {

// How a file run ended.
enum class file_status {
    ok,
    input_failed,   // the input could not be opened, was a directory, or a read failed
    same_file,      // the output name names the input file itself (by name or by link)
    output_failed,  // the output could not be created, written, closed or put in place
    output_exists,  // the output exists and file_options::replace_existing is false
    partial_unit,   // the input ended inside a unit and file_options::whole_units_only is set
};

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

// A file run's result, in vokpak/file_engine.hpp.
struct file_result;

// The category of vokpak::errc, one object for the whole program; its name() is "vokpak".
[[nodiscard]] VOKPAK_API const std::error_category& error_category() noexcept;

[[nodiscard]] inline std::error_code make_error_code(errc e) noexcept {
    return {static_cast<int>(e), error_category()};
}

// The error of a file result: none for ok; the system's code (std::system_category()) for
// input_failed and output_failed; same_file, output_exists or partial_unit as vokpak::errc.
[[nodiscard]] VOKPAK_API std::error_code error_code_of(const file_result& result) noexcept;

// The enumerator's name of a file status ("partial_unit"), "unknown" for a value that is none.
[[nodiscard]] VOKPAK_API const char* file_status_name(file_status status) noexcept;

// What a failed result says, as the tools print it in "PROGRAM: NAME: REASON": the file it
// concerns (`input` or `output`, the names the run was given) and the reason, the system's own
// text for a system error. The words are the same for every unit_codec: an input that ends
// inside a unit "ends inside a unit of N bytes".
struct failure_text {
    std::string name;
    std::string reason;
};
[[nodiscard]] VOKPAK_API failure_text describe_failure(const file_result& result,
                                                       const std::string& input,
                                                       const std::string& output);
// As describe_failure, in the words of an unpacking run: an input that ends inside a block "is
// not a packed file (its size is not a multiple of 36 bytes)", as vokunpak says.
[[nodiscard]] VOKPAK_API failure_text describe_unpack_failure(const file_result& result,
                                                              const std::string& input,
                                                              const std::string& output);
// The system's own text for the error code of a file_result.
[[nodiscard]] VOKPAK_API std::string system_error_text(int error);
// The system's own text for memory running out, for a caller that catches std::bad_alloc.
[[nodiscard]] VOKPAK_API std::string out_of_memory_text();

}  // namespace vokpak

template <>
struct std::is_error_code_enum<vokpak::errc> : std::true_type {};
