/*
 * Raw system calls do the output and the terminal queries, with no state kept between calls.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "terminal.hpp"

namespace vokpak::cli {

int write_all(int fd, std::string_view bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A short write, say 3 of 10 bytes, leaves the other 7 for the next turn.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

bool is_terminal(int fd) noexcept {
    return ::isatty(fd) == 1;
}

std::size_t terminal_columns(int fd) noexcept {
    struct winsize size {};
    return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

}  // namespace vokpak::cli
