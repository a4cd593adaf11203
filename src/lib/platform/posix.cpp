// The platform layer on POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "platform/platform.hpp"
#include "platform/private_name.hpp"

namespace vokpak::platform {

namespace {

// strerror_r is the GNU one, which returns the text (its own or the buffer), or the POSIX one,
// which fills the buffer and returns 0 or an error; either form is read here. Unlike strerror it
// is safe while the engine's other thread runs.
[[maybe_unused]] const char* error_text_of(const char* text, const char* /*buffer*/) {
    return text;
}
[[maybe_unused]] const char* error_text_of(int failed, const char* buffer) {
    return failed && !*buffer ? nullptr : buffer;
}

}  // namespace

std::string error_text(error e) {
    char buffer[256] = {};
    if (const char* text = error_text_of(::strerror_r(e, buffer, sizeof buffer), buffer))
        return text;
    return "Unknown error " + std::to_string(e);
}

error error_is_directory() noexcept {
    return EISDIR;
}
error error_exists() noexcept {
    return EEXIST;
}
error error_retry() noexcept {
    return EAGAIN;
}
error error_no_memory() noexcept {
    return ENOMEM;
}
error error_not_open() noexcept {
    return EBADF;
}

std::size_t last_component(std::string_view path) noexcept {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

std::filesystem::path native_path(const std::string& path) {
    if (holds_nul(path)) return {};  // a stream opens no file under an empty name
    return path;
}

void create_or_truncate(const std::string& path) noexcept {
    if (holds_nul(path)) return;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    if (fd >= 0) ::close(fd);
}

namespace {

int fd_of(const file& f) noexcept {
    return static_cast<int>(f.native);
}

}  // namespace

file::~file() {
    close();
}

bool file::is_open() const noexcept {
    return native >= 0;
}

error file::close() noexcept {
    if (native < 0) return 0;
    const int fd = fd_of(*this);
    native = -1;
    if (borrowed) {
        borrowed = false;
        return 0;
    }
    return ::close(fd) == 0 ? 0 : errno;
}

error file::check_late_error() noexcept {
    // A late write error is reported at the close of any descriptor of the file.
    const int copy = ::fcntl(fd_of(*this), F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return errno;
    return ::close(copy) == 0 ? 0 : errno;
}

namespace {

// Whether a call on `fd` that failed with errno may be made again: it was interrupted by a
// signal that the thread's interrupt hook does not give up for, or the descriptor is
// non-blocking (its file status, shared with whoever opened it, can be so for a standard stream)
// and is now ready for `events`. The wait is as long as a blocking call's would be.
bool may_try_again(int fd, short events) noexcept {
    if (errno == EINTR) return !give_up_on_interrupt();
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    pollfd ready{fd, events, 0};
    while (::poll(&ready, 1, -1) < 0)
        if (errno != EINTR || give_up_on_interrupt()) return false;
    return true;
}

}  // namespace

std::int64_t file::read_full(std::uint8_t* buffer, std::size_t want, error& e) noexcept {
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd_of(*this), buffer + got, want - got);
        if (n == 0) break;
        if (n < 0) {
            if (may_try_again(fd_of(*this), POLLIN)) continue;
            e = errno;
            return -1;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

std::int64_t file::read_some(std::uint8_t* buffer, std::size_t want, error& e) noexcept {
    for (;;) {
        const ssize_t n = ::read(fd_of(*this), buffer, want);
        if (n >= 0) return n;
        if (!may_try_again(fd_of(*this), POLLIN)) {
            e = errno;
            return -1;
        }
    }
}

error file::write_full(const std::uint8_t* buffer, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd_of(*this), buffer, size);
        if (n < 0) {
            if (may_try_again(fd_of(*this), POLLOUT)) continue;
            return errno;
        }
        buffer += n;
        size -= static_cast<std::size_t>(n);
        // A write cut short, by a signal as a rule (a FIFO whose reader stalls): the thread's
        // interrupt hook hears of it before the next write, which may wait for long.
        if (size > 0 && give_up_on_interrupt()) return EINTR;
    }
    return 0;
}

error file::sync() noexcept {
    return ::fsync(fd_of(*this)) == 0 ? 0 : errno;
}

namespace {

// What the open input `f` is; a regular file's size counts from `offset` on.
error describe_input(const file& f, off_t offset, input_info& info) {
    struct stat st {};
    if (::fstat(fd_of(f), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    info.regular = S_ISREG(st.st_mode);
    info.size =
        info.regular && st.st_size > offset ? static_cast<std::uint64_t>(st.st_size - offset) : 0;
    info.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (info.regular) ::posix_fadvise(fd_of(f), offset, 0, POSIX_FADV_SEQUENTIAL);
    return 0;
}

}  // namespace

error open_input(const std::string& path, file& f, input_info& info) {
    if (holds_nul(path)) return EINVAL;
    // A FIFO's open waits for its writer, and a signal with a handler may cut the wait short.
    do f.native = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    while (f.native < 0 && errno == EINTR && !give_up_on_interrupt());
    if (f.native < 0) return errno;
    return describe_input(f, 0, info);
}

error open_standard_input(file& f, input_info& info) {
    f.native = STDIN_FILENO;
    f.borrowed = true;
    // Where a regular file is read from: a file that cannot seek is read from its start.
    const off_t offset = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    return describe_input(f, offset > 0 ? offset : 0, info);
}

error open_standard_output(file& f, input_info& info) {
    f.native = STDOUT_FILENO;
    f.borrowed = true;
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) != 0) return errno;
    info.regular = S_ISREG(st.st_mode);
    info.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return 0;
}

namespace {

// Starts the private names of a call from the system's random source, so that processes sharing a
// directory draw different ones.
std::uint32_t private_name_seed() {
    return std::random_device{}();
}

// Errors by which a file system or kernel says it makes no files without a name.
bool anonymous_unsupported(int e) {
    return e == EOPNOTSUPP || e == EISDIR || e == EINVAL || e == ENOSYS;
}

// The process's file mode creation mask, read where the system shows it (Linux's
// /proc/self/status), else set and put back, which another thread creating a file in between
// would see.
mode_t file_creation_mask() {
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, f))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(f);
        if (found) return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Whether the caller holds the Linux capability `cap` (CAP_FOWNER, ...) in effect; elsewhere,
// whether it is root, who holds them all (unused where only Linux asks).
[[maybe_unused]] bool has_capability([[maybe_unused]] int cap) {
#if defined(__linux__)
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) == 0)
        return (data[cap / 32].effective >> (cap % 32)) & 1;
#endif
    return ::geteuid() == 0;
}

// Whether the caller may remove or rename over another user's file in a sticky directory.
bool may_override_sticky() {
#if defined(__linux__)
    return has_capability(CAP_FOWNER);
#else
    return ::geteuid() == 0;
#endif
}

// Whether a file made without a name can be given one at the end: by linking its descriptor,
// which takes the privilege to search any directory, or else through /proc/self/fd.
bool can_name_anonymous_files() {
#if defined(__linux__)
    if (has_capability(CAP_DAC_READ_SEARCH)) return true;
#endif
    return ::access("/proc/self/fd", X_OK) == 0;
}

}  // namespace

output_place::~output_place() {
    if (directory_ >= 0) ::close(static_cast<int>(directory_));
}

error output_place::open(const std::string& output_path) {
    if (output_path.empty()) return ENOENT;  // as every call that takes a path says of ""
    if (holds_nul(output_path)) return EINVAL;
    const std::size_t base = last_component(output_path);
    const std::string directory = base == 0   ? "."
                                  : base == 1 ? "/"
                                              : output_path.substr(0, base - 1);
    name_ = output_path.substr(base);
    if (name_.empty()) name_.assign(1, '.');  // a name that ends in '/' is the directory itself
#ifdef O_PATH
    constexpr int search_only = O_PATH;  // a directory that may be searched but not listed
#else
    constexpr int search_only = O_RDONLY;
#endif
    const int dir = ::open(directory.c_str(), search_only | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    directory_ = dir;
    struct stat dst {};
    if (::fstat(dir, &dst) != 0) return errno;
    sticky_ = (dst.st_mode & S_ISVTX) != 0;
    world_writable_ = (dst.st_mode & S_IWOTH) != 0;
    directory_owner_ = dst.st_uid;
    return look();
}

namespace {

held_kind kind_of(mode_t mode) {
    if (S_ISREG(mode)) return held_kind::regular;
    if (S_ISLNK(mode)) return held_kind::link;
    if (S_ISDIR(mode)) return held_kind::directory;
    if (S_ISCHR(mode) || S_ISFIFO(mode)) return held_kind::stream;
    return held_kind::unusable;
}

}  // namespace

error output_place::look() {
    const int dir = static_cast<int>(directory_);
    held_ = held_kind::nothing;
    held_regular_ = false;
    reached_ = false;
    own_id_ = {};
    // The name itself: a link is replaced, not written through, and lends the new file nothing.
    struct stat own {};
    if (::fstatat(dir, name_.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? 0 : errno;
    held_ = kind_of(own.st_mode);
    held_regular_ = held_ == held_kind::regular;
    // A socket cannot be opened, as the system says; a block device holds a file system or a
    // disk, which no output is written over.
    refusal_ = S_ISSOCK(own.st_mode) ? ENXIO : EOPNOTSUPP;
    own_id_ = {static_cast<std::uint64_t>(own.st_dev), static_cast<std::uint64_t>(own.st_ino)};
    mode_ = own.st_mode & 0777;
    owner_ = own.st_uid;
    group_ = own.st_gid;
    // What it reaches, which may be the input: anything but a link is itself. A link that leads
    // nowhere, round in a loop or through a path this process may not search reaches nothing it
    // could be; any other failure leaves that unknown, and is the run's.
    if (held_ != held_kind::link) {
        reached_ = true;
        id_ = own_id_;
        return 0;
    }
    struct stat st {};
    reached_ = ::fstatat(dir, name_.c_str(), &st, 0) == 0;
    if (reached_)
        id_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    else if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR && errno != EACCES)
        return errno;
    return 0;
}

error output_place::look_again(bool& changed) {
    const held_kind kind = held_;
    const file_id own = own_id_;
    const std::uint32_t mode = mode_;
    const std::uint64_t owner = owner_, group = group_;
    const error e = look();
    changed =
        held_ != kind || (held_ != held_kind::nothing &&
                          (own_id_ != own || mode_ != mode || owner_ != owner || group_ != group));
    return e;
}

error output_place::may_write_into() const noexcept {
    if (held_ == held_kind::nothing) return 0;
    if (held_ == held_kind::unusable) return refusal_;
    if (held_regular_ &&
        ::faccessat(static_cast<int>(directory_), name_.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    // Whoever calls, root too: the system's own protection of such directories (Linux's
    // fs.protected_regular and fs.protected_fifos) refuses to open such a file with "Permission
    // denied", which is the refusal here, before the rename's "Operation not permitted".
    const auto self = static_cast<std::uint64_t>(::geteuid());
    const bool anothers = owner_ != self && owner_ != directory_owner_;
    if (sticky_ && world_writable_ && anothers) return EACCES;
    return 0;
}

error output_place::may_replace() const noexcept {
    if (held_ == held_kind::nothing) return 0;
    if (error e = may_write_into()) return e;
    if (held_ == held_kind::stream) return 0;  // written into, never renamed over
    const auto self = static_cast<std::uint64_t>(::geteuid());
    if (sticky_ && owner_ != self && directory_owner_ != self && !may_override_sticky())
        return EPERM;
    return 0;
}

error output_place::open_stream(file& f) {
    // A FIFO's open waits for its reader, and a signal with a handler may cut the wait short.
    int fd = -1;
    do
        fd = ::openat(static_cast<int>(directory_), name_.c_str(),
                      O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR && !give_up_on_interrupt());
    if (fd < 0) return errno;
    f.native = fd;
    // The node opened must be the one looked at: another that took the name meanwhile was
    // neither created nor emptied by the open, and is left as it is.
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    const file_id opened{static_cast<std::uint64_t>(st.st_dev),
                         static_cast<std::uint64_t>(st.st_ino)};
    if (kind_of(st.st_mode) != held_kind::stream || opened != own_id_) return EAGAIN;
    return 0;
}

error output_place::open_to_append(file& f) {
    // A name that held nothing is taken only by a file this open makes. A FIFO's open waits
    // for its reader, and a signal with a handler may cut the wait short.
    const bool make = held_ == held_kind::nothing;
    const int flags = O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC | (make ? O_CREAT | O_EXCL : 0);
    int fd = -1;
    do fd = ::openat(static_cast<int>(directory_), name_.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR && !give_up_on_interrupt());
    if (fd < 0) return errno;
    f.native = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (make) return 0;
    // The file opened must be the one the name reached when it was judged.
    const file_id opened{static_cast<std::uint64_t>(st.st_dev),
                         static_cast<std::uint64_t>(st.st_ino)};
    if (!reached_ || opened != id_) return error_retry();
    const held_kind kind = kind_of(st.st_mode);
    if (kind == held_kind::directory) return EISDIR;
    if (kind != held_kind::regular && kind != held_kind::stream)
        return S_ISSOCK(st.st_mode) ? ENXIO : EOPNOTSUPP;
    return 0;
}

error output_place::create(temporary& t) {
    const int dir = static_cast<int>(directory_);
    t.directory_ = directory_;
    // A file that could not be given a name at the end gets one from the start. One without a
    // name, which nobody can open, is made with the bits of any new file, 0666 less what the
    // system takes away (the umask, or a default access list), which tells its final bits
    // without reading the mask; one with a name is its owner's alone until it is finished.
    int fd = -1;
    bool anonymous = false;
#ifdef O_TMPFILE
    if (can_name_anonymous_files()) {
        fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd < 0 && !anonymous_unsupported(errno)) return errno;
        anonymous = fd >= 0;
    }
#endif
    if (fd < 0) {
        if (error e = with_private_name(private_name_seed(), t.name_, [&](const std::string& name) {
                fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                return fd < 0 ? errno : 0;
            }))
            return e;
        t.named_ = true;
    }
    t.data.native = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    t.id_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    t.owner_ = st.st_uid;
    t.group_ = st.st_gid;
    t.new_mode_ = anonymous ? st.st_mode & 0664 : 0664 & ~file_creation_mask();
    return 0;
}

error output_place::finish(temporary& t) {
    // Closing a copy has a late write error reported while the file is still nobody's output.
    return t.data.check_late_error();
}

error output_place::adopt(temporary& t) {
    const int fd = fd_of(t.data);
    // What truncating an older regular file in place would have kept: its owner, group and
    // mode. A caller who may not give the file away keeps it as its own, with the older file's
    // group where the caller belongs to it; where the group changes, its bits are no wider than
    // a new file's, since they now speak for another group. A new file is the caller's, as it
    // was made, even after an earlier look gave it to the owner of a file since gone.
    const auto new_file_mode = static_cast<mode_t>(t.new_mode_);
    if (!held_regular_) {
        if (t.given_away_) {
            if (::fchown(fd, static_cast<uid_t>(t.owner_), static_cast<gid_t>(t.group_)) != 0)
                return errno;
            t.given_away_ = false;
        }
        return ::fchmod(fd, new_file_mode) == 0 ? 0 : errno;
    }
    const auto gid = static_cast<gid_t>(group_);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    if (owner_ != st.st_uid || group_ != st.st_gid) {
        t.given_away_ = true;
        if (::fchown(fd, static_cast<uid_t>(owner_), gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), gid);
    }
    mode_t mode = static_cast<mode_t>(mode_);
    struct stat now {};
    if (::fstat(fd, &now) != 0) return errno;
    if (now.st_gid != gid) mode &= ~(S_IRWXG & ~new_file_mode);
    return ::fchmod(fd, mode) == 0 ? 0 : errno;
}

namespace {

// Links the open file `fd`, which has no name, as `name` in `dir`: directly, or through
// /proc/self/fd for a caller without the privilege to link a descriptor. Fails with EEXIST
// where `name` is taken.
int link_anonymous(int fd, int dir, const char* name) {
#ifdef O_TMPFILE
    if (::linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM) return -1;
    const std::string via_proc = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, via_proc.c_str(), dir, name, AT_SYMLINK_FOLLOW);
#else
    (void)fd, (void)dir, (void)name;
    errno = ENOSYS;  // every file was made with a name
    return -1;
#endif
}

}  // namespace

error output_place::place_new(temporary& t) {
    const int dir = static_cast<int>(directory_);
    if (!t.named_) return link_anonymous(fd_of(t.data), dir, name_.c_str()) == 0 ? 0 : errno;
#ifdef RENAME_NOREPLACE
    const bool renamed =
        ::renameat2(dir, t.name_.c_str(), dir, name_.c_str(), RENAME_NOREPLACE) == 0;
    if (!renamed && errno != EINVAL && errno != ENOSYS) return errno;
#else
    const bool renamed = false;
#endif
    // A file system without that rename: the link fails where a file appeared meanwhile.
    if (!renamed) {
        if (::linkat(dir, t.name_.c_str(), dir, name_.c_str(), 0) != 0) return errno;
        ::unlinkat(dir, t.name_.c_str(), 0);
    }
    t.named_ = false;
    return 0;
}

error output_place::place_over(temporary& t) {
    const int dir = static_cast<int>(directory_);
    if (!t.named_) {
        const int fd = fd_of(t.data);
        if (error e = with_private_name(private_name_seed(), t.name_, [&](const std::string& name) {
                return link_anonymous(fd, dir, name.c_str()) == 0 ? 0 : errno;
            }))
            return e;
        t.named_ = true;
    }
    // Nothing may come between the link and this rename: a process killed there leaves the
    // short name behind.
#ifdef RENAME_EXCHANGE
    // The exchange tells what the rename replaced: the node the output name held now has the
    // short name. Only the file last looked at is removed; any other node that took the name
    // meanwhile (a FIFO, a directory, another's file) is put back as it was, to be looked at.
    if (::renameat2(dir, t.name_.c_str(), dir, name_.c_str(), RENAME_EXCHANGE) == 0) {
        struct stat st {};
        // As look_again() tells a change: a new file may reuse a removed one's number.
        const bool judged = ::fstatat(dir, t.name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                            kind_of(st.st_mode) == held_ &&
                            file_id{static_cast<std::uint64_t>(st.st_dev),
                                    static_cast<std::uint64_t>(st.st_ino)} == own_id_ &&
                            (st.st_mode & 0777) == mode_ && st.st_uid == owner_ &&
                            st.st_gid == group_;
        if (judged) {
            t.named_ = false;
            ::unlinkat(dir, t.name_.c_str(), 0);
            return 0;
        }
        if (::renameat2(dir, t.name_.c_str(), dir, name_.c_str(), RENAME_EXCHANGE) != 0) {
            // The output stays in place; the short name holds the other node, which is not
            // this file's to remove.
            t.named_ = false;
            return errno;
        }
        return error_retry();
    }
    // Nothing at the name any more: it is looked at again, and taken as a new output's. (Where
    // the short name is what is missing, that is the error.)
    if (errno == ENOENT) {
        struct stat st {};
        return ::fstatat(dir, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT
                   ? error_retry()
                   : ENOENT;
    }
    // A file system without the exchange renames as every system does.
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (::renameat(dir, t.name_.c_str(), dir, name_.c_str()) != 0) return errno;
    t.named_ = false;
    return 0;
}

void output_place::withdraw(const temporary& t) noexcept {
    const int dir = static_cast<int>(directory_);
    struct stat st {};
    if (::fstatat(dir, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        file_id{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)} ==
            t.id_)
        ::unlinkat(dir, name_.c_str(), 0);
}

void temporary::remove_now() const noexcept {
    if (named_.exchange(false)) ::unlinkat(static_cast<int>(directory_), name_.c_str(), 0);
}

}  // namespace vokpak::platform
