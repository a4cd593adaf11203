// The operating-system calls of the library behind one interface, with one implementation file
// per platform (posix.cpp, win32.cpp). Nothing else in the library includes a system header, so
// a port touches this directory only; and this layer includes nothing of the library above it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace vokpak::platform {

// An error as the system reports it: errno on POSIX, GetLastError()'s code on Windows; 0 is none.
using error = int;

// The system's own text for an error, without a trailing newline or full stop.
std::string error_text(error e);

// The errors the engine reports for conditions it finds itself.
error error_is_directory() noexcept;
error error_exists() noexcept;
error error_no_memory() noexcept;
error error_not_open() noexcept;  // a call on a file that is not open
error error_retry() noexcept;     // what was looked at changed before it could be used

// Where the last component of `path` begins: after the last separator ('/'; on Windows also '\'
// and a drive prefix such as "C:").
std::size_t last_component(std::string_view path) noexcept;

// Whether `path` holds a NUL byte: no file has such a name, and every call of this layer that
// takes a name refuses it (EINVAL on POSIX, ERROR_INVALID_NAME on Windows) rather than take the
// part before the NUL for it.
inline bool holds_nul(std::string_view path) noexcept {
    return path.find('\0') != std::string_view::npos;
}

// The file system's name for the UTF-8 `path`, for the standard file streams; empty, which no
// stream opens, for a name holding a NUL.
std::filesystem::path native_path(const std::string& path);

// Creates `path` if it is missing, or empties it, with the permissions 0664 less the umask where
// files have such bits; errors are left for the file stream that opens it next to find. A name
// holding a NUL is left alone.
void create_or_truncate(const std::string& path) noexcept;

// What the calling thread asks when a wait of this layer is cut short by a signal: true gives
// the call up with the system's error for an interrupted call, false makes it again. Without a
// hook, or where no signal cuts a wait short, calls are always made again.
using interrupt_hook = bool (*)(void* context) noexcept;

// Sets the calling thread's hook for its lifetime and puts the one before back at its end.
class interrupt_scope {
  public:
    interrupt_scope(interrupt_hook hook, void* context) noexcept;
    ~interrupt_scope();
    interrupt_scope(const interrupt_scope&) = delete;
    interrupt_scope& operator=(const interrupt_scope&) = delete;

  private:
    interrupt_hook hook_;
    void* context_;
};

// Whether the calling thread's hook gives up the call that a signal has just cut short; errno
// and the like are left as they were.
bool give_up_on_interrupt() noexcept;

// An open file, closed when destroyed; the process's standard input or output is borrowed and
// stays open.
class file {
  public:
    file() noexcept = default;
    ~file();
    file(const file&) = delete;
    file& operator=(const file&) = delete;

    bool is_open() const noexcept;
    // Closes now and returns the error of the close, where some file systems report a late write
    // error; 0 when it succeeded or nothing was open. A borrowed file is let go, not closed.
    error close() noexcept;
    // Has a late write error that a file system keeps for the close (NFS and others) reported
    // now, by closing a copy of the handle, and leaves the file open; 0 when there is none.
    error check_late_error() noexcept;

    // Reads until `want` bytes are in or the input ends; a pipe may deliver less per call.
    // Returns the bytes read, or -1 with `e` set.
    std::int64_t read_full(std::uint8_t* buffer, std::size_t want, error& e) noexcept;
    // Reads once: what the input has ready, up to `want` bytes, waiting only while it has none.
    // Returns the bytes read, 0 once the input has ended, or -1 with `e` set.
    // REQUIRES: want > 0.
    std::int64_t read_some(std::uint8_t* buffer, std::size_t want, error& e) noexcept;
    // Writes all `size` bytes; returns 0 or the error of the write that failed.
    error write_full(const std::uint8_t* buffer, std::size_t size) noexcept;
    // Makes the file's data durable; returns 0 or the error.
    error sync() noexcept;

    // The system's handle (a descriptor on POSIX, a HANDLE on Windows); for this layer only.
    std::intptr_t native = -1;
    // The handle is the process's standard input or output, which close() leaves open.
    bool borrowed = false;
};

// What identifies a file, whatever name it is reached by.
struct file_id {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    friend bool operator==(const file_id&, const file_id&) = default;
};

struct input_info {
    bool regular = false;    // a regular file, whose size is known
    std::uint64_t size = 0;  // bytes, for a regular file
    file_id id;
};

// Opens `path` for reading and tells what it is; a directory is refused with
// error_is_directory(). Hints to the system that a regular file is read once, front to back.
error open_input(const std::string& path, file& f, input_info& info);

// The process's standard input as an input, borrowed, and what it is, as open_input() tells;
// a regular file's size is that of the bytes from its current offset on, where reading starts.
error open_standard_input(file& f, input_info& info);
// The process's standard output as an output, borrowed, and what it is: whether a regular
// file, and which (the size is not used).
error open_standard_output(file& f, input_info& info);

// What the output's name holds: the name itself, not what a link there leads to. A stream (a
// character device or a FIFO) is written into as it is; an unusable node (a block device, a
// socket, and on Windows any device) is never written, replaced or removed.
enum class held_kind { nothing, regular, link, directory, stream, unusable };

class temporary;

// The output's place: its directory, held open for the whole run so that every later step
// happens in that directory even if it is moved or renamed meanwhile, and the output's name in
// it; looked at before anything is written. It makes the temporary file that becomes the output.
class output_place {
  public:
    output_place() noexcept = default;
    ~output_place();
    output_place(const output_place&) = delete;
    output_place& operator=(const output_place&) = delete;

    // Opens the directory of `output_path` and looks at what its name holds. Only "no such
    // file" counts as nothing there: any other failure to look, and a name the system can never
    // give a file (an empty one, as the system refuses it; on Windows a reserved device name or
    // a stream suffix), is the error returned.
    error open(const std::string& output_path);
    // Looks at the name again, as open() did: `changed` tells whether it now holds another file
    // (or none, or one where there was none) than the one last seen.
    error look_again(bool& changed);
    held_kind held() const noexcept { return held_; }
    // Whether the name reaches the file `id` (itself, or through a link).
    bool is(const file_id& id) const noexcept { return reached_ && id_ == id; }
    // 0 when what the name holds may be replaced, or written into for a stream: as opening a
    // regular file there for writing would allow; as the system protects a world-writable sticky
    // directory, where nobody's data goes into, or takes the owner and bits of, a file that
    // belongs neither to the caller nor to the directory's owner; and as the final rename will
    // allow in a sticky directory. Else the error that the open or the rename gives, or the
    // reason an unusable node is refused.
    error may_replace() const noexcept;
    // 0 when what the name holds may be written into where it is, appended to: the checks of
    // may_replace() that opening it for writing would make, without the final rename's.
    error may_write_into() const noexcept;
    // Opens the stream that the name holds for writing, without creating or emptying anything.
    // REQUIRES: held() == held_kind::stream.
    error open_stream(file& f);
    // Opens what the name holds, or what a link there leads to, for appending, as last looked
    // at: where nothing was, a new file (0666 less the process's mask) made by this open alone;
    // else the file the name reached, which must be a regular file or a stream. error_exists()
    // when a file took the name meanwhile, error_retry() when another took its place.
    error open_to_append(file& f);

    // Makes the new file that becomes the output, in the output's directory, readable and
    // writable by its owner alone: without a name where the file system allows it, so that the
    // system frees it however the process ends, else under a short name of its own.
    error create(temporary& t);
    // Readies the complete temporary file to take the output name: has a late write error that
    // a file system keeps for the close reported now.
    // REQUIRES: create(t) succeeded and every byte is written.
    error finish(temporary& t);
    // Gives the file the owner and permissions it takes over what the name holds as last seen:
    // a replaced regular file's, and where the caller may its owner; else those of a new file,
    // the caller's owner and group as it was made, should an earlier call have given it away.
    // REQUIRES: finish(t) succeeded.
    error adopt(temporary& t);
    // Gives the finished file the output name in one step, only where nothing is there:
    // error_exists() when something is. A file without a name never has any other.
    // REQUIRES: adopt(t) succeeded.
    error place_new(temporary& t);
    // Puts the finished file in place over what the output name holds as last seen. A file
    // without a name gets a short one of its own in the call just before the rename, the only
    // moment it has one. Where the system tells what a rename replaced (Linux's exchange), only
    // the node last seen is replaced: error_retry() when another took the name meanwhile, or none
    // is there any more, which is left as it is, to be looked at again.
    // REQUIRES: adopt(t) succeeded.
    error place_over(temporary& t);
    // After the last close of a placed output failed: takes the output name away again, if it
    // still names that file.
    void withdraw(const temporary& t) noexcept;

  private:
    std::intptr_t directory_ = -1;  // the system's handle of the open directory
    std::string name_;
    // Looks at what the name holds, from nothing known.
    error look();

    held_kind held_ = held_kind::nothing;
    bool held_regular_ = false;  // the name itself is a regular file, not a link to one
    file_id own_id_;             // of the name itself, which a link has of its own
    error refusal_ = 0;          // why an unusable node is refused
    bool reached_ = false;       // the name reaches a file, whose identity is id_
    file_id id_;
    std::uint32_t mode_ = 0;
    std::uint64_t owner_ = 0, group_ = 0;
    bool sticky_ = false;  // the directory keeps others' files from being removed or renamed over
    bool world_writable_ = false;  // the directory is writable by everyone
    std::uint64_t directory_owner_ = 0;
};

// The temporary file: its data and, once it has one, its name, which it removes on destruction
// unless committed.
class temporary {
  public:
    temporary() noexcept = default;
    ~temporary() { discard(); }
    temporary(const temporary&) = delete;
    temporary& operator=(const temporary&) = delete;

    file data;
    // Closes the data and removes the name, if it has one.
    void discard() noexcept {
        data.close();
        remove_now();
    }
    // Removes the name, if it still has one, at most once whoever calls it. On POSIX systems
    // async-signal-safe, so that a signal handler may call it; on Windows safe on any thread.
    void remove_now() const noexcept;

  private:
    friend class output_place;
    std::intptr_t directory_ = -1;  // the directory its name is in, held by the output_place
    std::string name_;              // the name, once it has one
    // Set once name_ names the file, cleared once the name is gone or is the output's; taken by
    // remove_now(), so that a name is removed at most once.
    mutable std::atomic<bool> named_{false};
    file_id id_;                           // known once finish() has run
    std::uint64_t owner_ = 0, group_ = 0;  // as it was made, the caller's
    std::uint32_t new_mode_ = 0;           // the permissions of a new file
    bool given_away_ = false;              // adopt() gave it another owner or group
};

}  // namespace vokpak::platform
