// An output file written in pieces under a name, with the promises of a file run's output: the
// name is judged when the output is opened, before anything is written; a regular output is
// written to a new temporary file beside it, which takes the name only at commit(), in one
// step; an output that is not committed leaves nothing behind and what the name held as it was.
#pragma once

#include "vokpak/cxx_version.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "vokpak/error.hpp"
#include "vokpak/export.hpp"
#include "vokpak/file_engine.hpp"

namespace vokpak {

// Every call gives its outcome as a file_result: status and error as a file run's output
// gives them (output_failed with the system's error, output_exists), bytes_read and records 0,
// and bytes_written the bytes the output holds for good (all of them once committed, those
// written into a stream as they went, 0 for a temporary file not yet committed). After a
// failure the output is aborted, and every later call fails with output_failed.
class VOKPAK_API output_file {
  public:
    output_file() noexcept;
    // Aborts an output not committed.
    ~output_file();
    output_file(output_file&&) noexcept;
    output_file& operator=(output_file&&) noexcept;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // Opens an output under the UTF-8 `path`, judging what the name holds as convert_file()
    // does, before anything is written: a regular file or a link is replaced at commit() (only
    // with options.replace_existing, and as opening it for writing would allow); a character
    // device or FIFO is written into as it is (a FIFO's open waits for its reader); a block
    // device, a socket or a directory is refused, as is, in a world-writable sticky directory,
    // a file or link that belongs neither to the caller nor to the directory's owner. Only "no
    // such file" counts as nothing there. options.whole_units_only is not used. `events` hear
    // of the temporary file, and stoppable_events may stop a wait that a signal cuts short;
    // they outlive the output. An output already open is aborted first.
    [[nodiscard]] file_result open(const std::string& path, const file_options& options = {},
                                   file_events* events = nullptr);
    // Writes all `size` bytes of `data` to the output.
    [[nodiscard]] file_result write(const void* data, std::size_t size);
    // Finishes the output: looks at the name again, holding a file that took it meanwhile to
    // the rules of the start, makes the data of a file that replaces an older one durable,
    // gives the file the owner, group and permissions of the file it replaces (of a new file
    // where there was none), and puts it in place; a stream is closed. The output is closed
    // after it, whatever the outcome.
    [[nodiscard]] file_result commit();
    // Closes the output without finishing it: a temporary file is removed, what the name
    // holds stays as it was (a stream keeps what was written into it).
    void abort() noexcept;

    // Whether an output is open: opened, and neither committed, aborted nor failed.
    [[nodiscard]] bool is_open() const noexcept;
    // Whether the output is a stream at the name, written into as it goes.
    [[nodiscard]] bool writes_directly() const noexcept;

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// Opens the file under the UTF-8 `path` to append to it, judging what the name holds by the
// rules for writing into an existing output, before anything is written: a regular file, or
// what a link there leads to, is opened as it is, where opening it for writing is allowed; a
// character device or FIFO is written into (a FIFO's open waits for its reader); a block
// device, a socket or a directory is refused, as is, for every caller, a file or link in a
// world-writable sticky directory that belongs neither to the caller nor to the directory's
// owner (Permission denied). Where nothing is there, a new file is made (0666 less the
// process's mask). Only "no such file" counts as nothing there. On success `handle` is the
// system's handle (a descriptor on POSIX), open for appending, which the caller closes; else
// it is -1 and the result says why (output_failed with the system's error), bytes_written 0.
[[nodiscard]] VOKPAK_API file_result open_to_append(const std::string& path, std::intptr_t& handle,
                                                    file_events* events = nullptr);

}  // namespace vokpak
