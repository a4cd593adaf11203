// How a file run ends: its status and counts, the error code of a failed run, and the words the
// tools print for it. Apart from the file engine (vokpak/file_engine.hpp), which gives these
// results, so that a caller that only reports them needs no more.
#pragma once

#include "vokpak/cxx_version.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>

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

struct file_result {
    file_status status = file_status::ok;
    // The system's error code of the failed call (errno on POSIX systems, GetLastError()'s on
    // Windows); 0 for ok, same_file and partial_unit.
    int error = 0;
    std::uint64_t bytes_read = 0;  // every input byte read, those after the last record too
    std::uint64_t records = 0;     // whole units converted
    // Bytes of the finished output, 0 for a failed run into a file (no output was finished).
    // An output written as the run goes (the standard output, a character device or FIFO at
    // the output name) counts every byte written to it, those of a run that failed later too:
    // they went out and are not taken back.
    std::uint64_t bytes_written = 0;
    std::size_t input_unit = 0;  // bytes of one input unit of the run
};

// The error of a file result: none for ok; the system's code (std::system_category()) for
// input_failed and output_failed; same_file, output_exists or partial_unit as vokpak::errc
// (vokpak/error.hpp).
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
