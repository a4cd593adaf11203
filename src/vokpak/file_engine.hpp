// The file engine: packs one file into another without ever leaving a partial output or
// harming the input. The output is written to a new temporary file beside it, which replaces
// the output name only after every byte is written and the file closed without error; on any
// failure the temporary file is removed and an existing output stays as it was.
//
// The engine speaks through its result only. It installs no signal handlers: a caller that wants
// the temporary file removed when the process is stopped learns its name through file_events.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vokpak {

// Input bytes read per chunk: whole records only, so that a full chunk never splits one.
inline constexpr std::size_t io_chunk_records = 21 * 1024;

enum class file_status {
    ok,
    input_failed,   // the input could not be opened, was a directory, or a read failed
    same_file,      // the output name names the input file itself (by name or by link)
    output_failed,  // the output could not be created, written, closed or put in place
};

struct file_result {
    file_status status = file_status::ok;
    int error = 0;                   // errno of the failed system call; 0 for ok and same_file
    std::uint64_t bytes_read = 0;    // every input byte read, those after the last record too
    std::uint64_t records = 0;       // whole records packed
    std::uint64_t bytes_written = 0; // bytes of the finished output
};

// Hooks into a run, called on the running thread.
class file_events {
public:
    virtual ~file_events() = default;
    // The temporary output file now exists at `path`, which stays valid until temp_released().
    virtual void temp_created(const char* /*path*/) noexcept {}
    // The temporary file is gone: renamed onto the output name, or removed after a failure.
    virtual void temp_released() noexcept {}
};

// Packs every whole 48-byte record of `input` into 36-byte blocks in `output`.
// Returns the counts, or the first failure with its errno; on failure no output was changed.
file_result pack_file_to(const std::string& input, const std::string& output,
                         file_events* events = nullptr);

}  // namespace vokpak
