// The platform layer on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform.hpp"

namespace vokpak::platform {

std::string error_text(error e) {
    return std::strerror(e);
}

error error_is_directory() noexcept {
    return EISDIR;
}
error error_exists() noexcept {
    return EEXIST;
}
error error_no_memory() noexcept {
    return ENOMEM;
}

std::size_t last_component(std::string_view path) noexcept {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

std::filesystem::path native_path(const std::string& path) {
    return path;
}

void create_or_truncate(const std::string& path) noexcept {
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
    return ::close(fd) == 0 ? 0 : errno;
}

std::int64_t file::read_full(std::uint8_t* buffer, std::size_t want, error& e) noexcept {
    std::size_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd_of(*this), buffer + got, want - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            e = errno;
            return -1;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(got);
}

error file::write_full(const std::uint8_t* buffer, std::size_t size) noexcept {
    while (size > 0) {
        const ssize_t n = ::write(fd_of(*this), buffer, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        buffer += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

error file::sync() noexcept {
    return ::fsync(fd_of(*this)) == 0 ? 0 : errno;
}

error open_input(const std::string& path, file& f, input_info& info) {
    f.native = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (f.native < 0) return errno;
    struct stat st {};
    if (::fstat(fd_of(f), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    info.regular = S_ISREG(st.st_mode);
    info.size = info.regular ? static_cast<std::uint64_t>(st.st_size) : 0;
    info.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (info.regular) ::posix_fadvise(fd_of(f), 0, 0, POSIX_FADV_SEQUENTIAL);
    return 0;
}

output_place::~output_place() = default;

error output_place::open(const std::string& output_path) {
    const std::size_t base = last_component(output_path);
    directory_ = base == 0 ? "." : base == 1 ? "/" : output_path.substr(0, base - 1);
    name_ = output_path.substr(base);
    struct stat st {};
    if (::stat(output_path.c_str(), &st) != 0) {
        held_ = held_kind::nothing;
        return 0;
    }
    held_ = S_ISDIR(st.st_mode)   ? held_kind::directory
            : S_ISREG(st.st_mode) ? held_kind::regular
                                  : held_kind::other;
    id_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    mode_ = st.st_mode & 0777;
    owner_ = st.st_uid;
    group_ = st.st_gid;
    return 0;
}

error output_place::create(temporary& t) {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::minstd_rand rng(seed());
    const std::string stem = directory_ + "/." + name_ + ".";
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        std::string path = stem;
        for (int i = 0; i < 8; ++i) path += alphabet[rng() % (sizeof alphabet - 1)];
        path += ".tmp";
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
        if (fd < 0 && errno != EEXIST) return errno;
        if (fd >= 0) {
            t.path_ = std::move(path);
            t.named_ = true;
        }
    }
    if (fd < 0) return EEXIST;
    t.data.native = fd;
    if (held_ != held_kind::nothing) {
        // What truncating the old file in place would have kept: its owner and mode. A caller
        // who may not give the file away keeps it as its own.
        if (owner_ != ::geteuid() || group_ != ::getegid())
            (void)::fchown(fd, static_cast<uid_t>(owner_), static_cast<gid_t>(group_));
        if (::fchmod(fd, static_cast<mode_t>(mode_)) != 0) return errno;
    }
    return 0;
}

error output_place::name(temporary&) {
    return 0;
}

error output_place::commit(temporary& t, bool replace) {
    const std::string output = directory_ + "/" + name_;
    if (replace) {
        if (::rename(t.path_.c_str(), output.c_str()) != 0) return errno;
    } else {
        // A file that appeared under the name in the meantime is kept: the link fails.
        if (::link(t.path_.c_str(), output.c_str()) != 0) return errno;
        ::unlink(t.path_.c_str());
    }
    t.named_ = false;
    return 0;
}

temporary::~temporary() {
    discard();
}

void temporary::discard() noexcept {
    data.close();
    remove_now();
}

void temporary::remove_now() const noexcept {
    if (named_.exchange(false)) ::unlink(path_.c_str());
}

}  // namespace vokpak::platform
