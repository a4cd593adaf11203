// The process's standard input or output redirected to a file for a while, for the tests and the
// fuzz targets that run the engine on its standard streams (POSIX systems).
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace test {

// open(), made again when a signal cuts it short: libFuzzer's alarm for its time-outs can arrive
// while a FIFO's open waits for the other end.
inline int open_again_if_cut(const std::string& path, int flags) {
    int f;
    do f = ::open(path.c_str(), flags, 0644);
    while (f < 0 && errno == EINTR);
    return f;
}

// While it lives, the process's standard input or output (`fd` 0 or 1) is the file `path`
// opened with `flags` (open_again_if_cut), from `offset` on (a pipe or FIFO is not moved). Any
// failure ends the process: the caller's checks could not trust what follows.
class standard_stream_as {
  public:
    standard_stream_as(int fd, const std::string& path, int flags, off_t offset = 0)
        : fd_(fd), saved_(::dup(fd)) {
        const int f = open_again_if_cut(path, flags);
        if (saved_ < 0 || f < 0 || (offset != 0 && ::lseek(f, offset, SEEK_SET) < 0) ||
            ::dup2(f, fd) != fd) {
            std::perror(("standard stream as " + path).c_str());
            std::abort();
        }
        ::close(f);
    }
    ~standard_stream_as() {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    standard_stream_as(const standard_stream_as&) = delete;
    standard_stream_as& operator=(const standard_stream_as&) = delete;

  private:
    int fd_;
    int saved_;
};

}  // namespace test
