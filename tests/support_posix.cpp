/*
 * The POSIX side of the helpers: names pass between strings and paths unconverted, and FIFOs are
 * fed through a descriptor that write_fifo gets from open_fifo_writer and closes itself.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "support.hpp"

namespace test {

fs::path path_of(std::string_view name) {
    return fs::path(name);
}

std::string utf8_of(const fs::path& path) {
    return path.string();
}

fs::path make_scratch_directory() {
    std::string tmpl = (fs::temp_directory_path() / "vokpak-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so tmpl then holds the name of the directory made.
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory iteration has no set order; sorting lets tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

void make_symlink(const fs::path& target, const fs::path& link) {
    fs::create_symlink(target, link);
}

int open_fifo_writer(const std::string& path, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Without O_NONBLOCK this open would block until a reader came, and the limit would never
        // be checked.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, 0);
            return fd;
        }
        // ENXIO means that no reader has the FIFO open yet; another error ends the wait at once.
        if (errno != ENXIO || std::chrono::steady_clock::now() > deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool write_fifo(const std::string& path, const bytes& data) {
    const int fd = open_fifo_writer(path);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < data.size()) {
        // A write may take only part of the data, so the next starts after what went through.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == data.size();
}

}  // namespace test
