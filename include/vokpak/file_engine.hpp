// The file engine: converts one file of fixed-size units into another (records into blocks, or
// back) without ever leaving a partial output or harming the input. The output is written to a new
// temporary file beside it, which replaces the output name only after every byte is written and the
// file closed without error; on any failure the temporary file is removed and an existing output
// stays as it was.
//
// The engine speaks through its result only. It installs no signal handlers: a caller that wants
// the temporary file removed when the process is stopped learns of it through file_events.
#pragma once

#include "vokpak/cxx_version.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vokpak/block_codec.hpp"
#include "vokpak/error.hpp"
#include "vokpak/export.hpp"
#include "vokpak/file_result.hpp"

namespace vokpak {

// Units per chunk of input: a full chunk never splits a unit, and for the packer's 48-byte
// records and 36-byte blocks both chunks are multiples of the 4096-byte page.
inline constexpr std::size_t io_chunk_records = 21 * 1024;

struct file_options {
    // When false, an existing output is never replaced: the run fails with output_exists.
    bool replace_existing = true;
    // When true, an input that ends inside a unit fails with partial_unit and writes nothing. A
    // regular file's size tells that before anything is read (bytes_read is then 0); any other
    // input shows it at its end.
    bool whole_units_only = false;
};

// The run's temporary output file, as a caller that cleans up after a signal sees it.
class VOKPAK_API temp_file {
  public:
    // Removes the file if it has a name; a file without one is freed by the system when the
    // process ends, however it ends. It may be called while the run goes on, and a name is
    // removed at most once: on POSIX systems it is async-signal-safe, so that a signal handler
    // may call it; on Windows it is safe on any thread, such as the console-control handler's.
    virtual void remove_now() const noexcept = 0;

  protected:
    ~temp_file() = default;
};

// Hooks into a run, called on the running thread.
class VOKPAK_API file_events {
  public:
    virtual ~file_events() = default;
    // The temporary output file is about to be made, or to be put in place under the output
    // name (which may give it a short name of its own for an instant); temp_created() follows
    // when it was made, or is still the temporary file after all, temp_released() when it is
    // gone. A caller that removes the file on a signal blocks the signal here, so that none
    // arrives in between.
    virtual void temp_creating() noexcept {}
    // The temporary output file exists and is `file` until temp_released().
    virtual void temp_created(const temp_file& /*file*/) noexcept {}
    // The temporary file is gone: put in place under the output name, or removed after a
    // failure.
    virtual void temp_released() noexcept {}
    // After each chunk: input bytes read so far, and the input's size (0 when not known, as for
    // a pipe).
    virtual void progress(std::uint64_t /*done*/, std::uint64_t /*total*/) noexcept {}
};

// What a run reads or writes: the file that `path` names, or the process's own standard stream,
// its standard input as a run's input and its standard output as a run's output. A standard
// stream is used as the process has it, from where it stands (a regular file from its current
// offset), and left open. No name stands for one: a front end that takes "-" for it maps that
// here.
struct file_endpoint {
    std::string path;       // UTF-8; not used for a standard stream
    bool standard = false;  // the standard stream rather than the file `path` names

    static file_endpoint file(std::string path) { return {std::move(path), false}; }
    static file_endpoint standard_stream() { return {{}, true}; }
};

// Converts every whole unit of `input` with `codec` into `output`.
// Returns the counts, or the first failure with its error code; on failure no output was changed.
// What the output name holds is judged before the input is read, and again, on the file then
// found, if another has taken the name when the output is put in place: a regular file or a
// link is replaced (only with replace_existing, and as opening it for writing would allow); a
// character device or FIFO is written into as it is, without a temporary file; a block device,
// a socket or a directory is refused (output_failed with the system's reason), as is, in a
// world-writable sticky directory, a file or link that belongs neither to the caller nor to the
// directory's owner, for every caller, root included (EACCES, as the system refuses to open
// one). Only "no such file" counts as nothing there: any other failure to look at the name, and
// a name the system can never give a file, fails before the input is read.
// A regular input of more than one chunk is read and converted on a second thread while the
// calling thread writes; `events` are still called on the calling thread only, and the second
// thread has ended when the call returns. A pipe or device is converted and written piece by
// piece, as each read delivers it. REQUIRES: codec.convert may run on any thread.
// Memory running out throws std::bad_alloc; the temporary file goes as the stack unwinds, which
// happens only when the caller catches it.
[[nodiscard]] VOKPAK_API file_result convert_file(const std::string& input,
                                                  const std::string& output,
                                                  const unit_codec& codec,
                                                  const file_options& options = {},
                                                  file_events* events = nullptr);
// As above, between either kind of endpoint. The standard input as the input changes nothing of
// the output's promises. The standard output as the output has no temporary file: the output
// goes to it as it is converted, so that a pipe's output flows on as its pieces arrive, and what
// was written stays written if the run fails later (bytes_written counts it). Before anything
// is written, a standard output that is the input file itself is refused
// (same_file), and with whole_units_only a regular input that ends inside a unit, as above; a
// pipe that does fails only at its end, after the whole units before it went out.
[[nodiscard]] VOKPAK_API file_result convert_file(const file_endpoint& input,
                                                  const file_endpoint& output,
                                                  const unit_codec& codec,
                                                  const file_options& options = {},
                                                  file_events* events = nullptr);

// Packs every whole 48-byte record of `input` into 36-byte blocks in `output`, replacing an
// older output; bytes after the last whole record are read and counted but not packed.
[[nodiscard]] VOKPAK_API file_result pack_file_to(const std::string& input,
                                                  const std::string& output,
                                                  file_events* events = nullptr);
// As above, between either kind of endpoint, as convert_file() says.
[[nodiscard]] VOKPAK_API file_result pack_file_to(const file_endpoint& input,
                                                  const file_endpoint& output,
                                                  file_events* events = nullptr);

// One input and the output it is packed into, for pack_files(); UTF-8 names.
struct file_pair {
    std::string input;
    std::string output;
};

// Packs the input of each pair into its output as pack_file_to(input, output) does, with every
// promise of that call for each pair, on up to `threads` threads of its own (0: as many as the
// processor runs at once; never more than there are pairs), each taking the next pair in turn.
// Returns each pair's result in the order of `pairs`; a failure does not stop the other pairs.
// Pairs run at once: where two name the same file, which one's output it ends with, or whether
// one reads the other's output, is not known. Memory running out throws std::bad_alloc once
// every thread has ended, the pairs begun before it completed or failed as pack_file_to() does.
[[nodiscard]] VOKPAK_API std::vector<file_result> pack_files(std::span<const file_pair> pairs,
                                                             unsigned threads = 0);

}  // namespace vokpak

namespace vokpak {

// Restores every 36-byte block of `input` to its 48-byte record in `output`: first bytes exact,
// the high half of every second byte in place and its low half 0.
// An existing `output` is never replaced: the run fails with output_exists and leaves it alone.
// Returns the counts (records = blocks restored), or the first failure with its errno; an input
// whose size is not a whole number of blocks fails with partial_unit. On failure no output was
// created.
[[nodiscard]] VOKPAK_API file_result unpack_file_to(const std::string& input,
                                                    const std::string& output,
                                                    file_events* events = nullptr);
// As above, between either kind of endpoint, as convert_file() says: to the standard output, a
// pipe input that ends inside a block fails with partial_unit after its whole blocks' records
// were written.
[[nodiscard]] VOKPAK_API file_result unpack_file_to(const file_endpoint& input,
                                                    const file_endpoint& output,
                                                    file_events* events = nullptr);

}  // namespace vokpak
