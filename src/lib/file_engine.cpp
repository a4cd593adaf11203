#include "vokpak/file_engine.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>

#include "vokpak/block_codec.hpp"

namespace vokpak {

namespace {

constexpr std::size_t buffer_alignment = 4096;

struct free_deleter {
    void operator()(std::uint8_t* p) const noexcept { std::free(p); }
};
using aligned_buffer = std::unique_ptr<std::uint8_t[], free_deleter>;

// aligned_alloc takes only whole multiples of the alignment, and a strict allocator returns null
// for any other size: chunks of units that do not add up to whole pages are rounded up.
aligned_buffer allocate(std::size_t bytes) {
    const std::size_t rounded =
        (bytes + buffer_alignment - 1) / buffer_alignment * buffer_alignment;
    void* p = std::aligned_alloc(buffer_alignment, rounded);
    if (!p) throw std::bad_alloc();
    return aligned_buffer(static_cast<std::uint8_t*>(p));
}

class unique_fd {
  public:
    explicit unique_fd(int fd = -1) noexcept : fd_(fd) {}
    ~unique_fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    int get() const noexcept { return fd_; }
    // Closes now and reports the close's errno (0 on success); a late write error of some file
    // systems shows only here.
    int close() noexcept {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

  private:
    int fd_;
};

// Reads until `want` bytes are in or the input ends; a pipe may deliver less per read.
// Returns the bytes read, or -1 with errno set.
ssize_t read_full(int fd, std::uint8_t* buf, std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
        ssize_t n = ::read(fd, buf + got, want - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Returns 0, or the errno of the write that failed.
int write_full(int fd, const std::uint8_t* buf, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, buf, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        buf += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

std::string directory_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Creates a new file that did not exist before (O_EXCL) beside `output`; `mode` is applied by
// the kernel less the umask.
int create_temporary(const std::string& output, std::string& temp_path) {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::minstd_rand rng(seed());
    const std::string stem = directory_of(output) + "/." + base_of(output) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = stem;
        for (int i = 0; i < 8; ++i) temp_path += alphabet[rng() % (sizeof alphabet - 1)];
        temp_path += ".tmp";
        int fd = ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0664);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

file_result fail(file_result r, file_status status, int error) {
    r.status = status;
    r.error = error;
    return r;
}

// Owns the temporary file until it is renamed into place; removes it otherwise.
class temporary_output {
  public:
    temporary_output(file_events* events) : events_(events) {}
    ~temporary_output() {
        if (!armed_) return;
        ::unlink(path_.c_str());
        if (events_) events_->temp_released();
    }
    int open(const std::string& output) {
        if (events_) events_->temp_creating();
        int fd = create_temporary(output, path_);
        if (fd < 0) return fd;
        armed_ = true;
        if (events_) events_->temp_created(path_.c_str());
        return fd;
    }
    // Puts the file in place under `output`. Without `replace`, a file that appeared there in
    // the meantime is kept: the link fails with EEXIST. Returns 0, or the errno.
    int commit(const std::string& output, bool replace) {
        if (replace) {
            if (::rename(path_.c_str(), output.c_str()) != 0) return errno;
        } else {
            if (::link(path_.c_str(), output.c_str()) != 0) return errno;
            ::unlink(path_.c_str());
        }
        armed_ = false;
        if (events_) events_->temp_released();
        return 0;
    }

  private:
    file_events* events_;
    std::string path_;
    bool armed_ = false;
};

// Reads whole chunks of input and converts their whole units, carrying the bytes of a unit
// that a chunk splits (only a pipe's short reads do that) to the start of the next.
class chunk_reader {
  public:
    struct chunk {
        std::size_t units = 0;
        std::size_t bytes_read = 0;
        bool last = false;  // the input ended in this chunk
        int error = 0;      // errno of a failed read; the chunk holds nothing then
    };
    // REQUIRES: `buffer` holds `units` input units, units > 0.
    chunk_reader(int fd, const unit_codec& codec, std::uint8_t* buffer, std::size_t units)
        : fd_(fd), codec_(codec), buffer_(buffer), units_(units) {}
    // REQUIRES: `out` has room for the reader's units of output.
    chunk next(std::uint8_t* out) {
        chunk c;
        const std::size_t want = units_ * codec_.input_unit - carried_;
        const ssize_t n = read_full(fd_, buffer_ + carried_, want);
        if (n < 0) {
            c.error = errno;
            return c;
        }
        c.bytes_read = static_cast<std::size_t>(n);
        const std::size_t have = carried_ + c.bytes_read;
        c.units = have / codec_.input_unit;
        codec_.convert(buffer_, c.units, out);
        carried_ = have - c.units * codec_.input_unit;
        if (carried_ > 0) std::memmove(buffer_, buffer_ + c.units * codec_.input_unit, carried_);
        c.last = c.bytes_read < want;  // a short fill means the input ended
        return c;
    }
    std::size_t carried() const { return carried_; }

  private:
    int fd_;
    const unit_codec& codec_;
    std::uint8_t* buffer_;
    std::size_t units_;
    std::size_t carried_ = 0;
};

struct loop_result {
    file_status status = file_status::ok;
    int error = 0;
    std::size_t carried = 0;  // bytes of an unfinished unit left at the end of the input
};

// Reads, converts and writes chunk after chunk on the calling thread. An input known to be
// smaller than a chunk gets buffers of its own size (one unit more, so that its end shows as a
// short fill), which spares a small run the mapping of a whole chunk.
loop_result convert_serial(int in, int out, const unit_codec& codec, std::uint64_t total,
                           file_result& r, file_events* events) {
    const std::size_t units = total > 0 && total / codec.input_unit < io_chunk_records
                                  ? static_cast<std::size_t>(total / codec.input_unit) + 1
                                  : io_chunk_records;
    aligned_buffer in_buf = allocate(units * codec.input_unit);
    aligned_buffer out_buf = allocate(units * codec.output_unit);
    chunk_reader reader(in, codec, in_buf.get(), units);
    for (;;) {
        const chunk_reader::chunk c = reader.next(out_buf.get());
        if (c.error) return {file_status::input_failed, c.error};
        if (int e = write_full(out, out_buf.get(), c.units * codec.output_unit))
            return {file_status::output_failed, e};
        r.bytes_read += c.bytes_read;
        r.records += c.units;
        if (events) events->progress(r.bytes_read, total);
        if (c.last) return {file_status::ok, 0, reader.carried()};
    }
}

// A second thread reads and converts into a ring of output chunks; the calling thread writes
// them in order and reports progress. The first failure in the order of the chunks stops both
// sides and is the one returned.
loop_result convert_overlapped(int in, int out, const unit_codec& codec, std::uint64_t total,
                               file_result& r, file_events* events) {
    constexpr std::size_t ring_size = 4;
    const std::size_t input_chunk = io_chunk_records * codec.input_unit;
    struct slot {
        aligned_buffer data;
        chunk_reader::chunk chunk;
    };
    slot ring[ring_size];
    aligned_buffer in_buf = allocate(input_chunk);
    for (slot& s : ring) s.data = allocate(io_chunk_records * codec.output_unit);

    std::mutex m;
    std::condition_variable changed;
    std::size_t filled = 0;   // chunks the reader has finished; it fills ring[filled % size]
    std::size_t written = 0;  // chunks this thread has written and given back
    bool stop = false;        // set by this thread when it gives up
    chunk_reader reader(in, codec, in_buf.get(), io_chunk_records);

    auto produce = [&] {
        for (;;) {
            {
                std::unique_lock lock(m);
                changed.wait(lock, [&] { return stop || filled - written < ring_size; });
                if (stop) return;
            }
            slot& s = ring[filled % ring_size];
            s.chunk = reader.next(s.data.get());
            const bool done = s.chunk.last || s.chunk.error;
            {
                std::lock_guard lock(m);
                ++filled;
            }
            changed.notify_all();
            if (done) return;
        }
    };
    std::thread producer;
    try {
        producer = std::thread(produce);
    } catch (const std::system_error&) {
        return convert_serial(in, out, codec, total, r, events);
    }

    loop_result result;
    for (;;) {
        {
            std::unique_lock lock(m);
            changed.wait(lock, [&] { return filled > written; });
        }
        const slot& s = ring[written % ring_size];
        if (s.chunk.error) {
            result = {file_status::input_failed, s.chunk.error};
            break;
        }
        if (int e = write_full(out, s.data.get(), s.chunk.units * codec.output_unit)) {
            result = {file_status::output_failed, e};
            break;
        }
        r.bytes_read += s.chunk.bytes_read;
        r.records += s.chunk.units;
        if (events) events->progress(r.bytes_read, total);
        const bool last = s.chunk.last;
        {
            std::lock_guard lock(m);
            ++written;
        }
        changed.notify_all();
        if (last) break;
    }
    {
        std::lock_guard lock(m);
        stop = true;
    }
    changed.notify_all();
    producer.join();
    result.carried = reader.carried();
    return result;
}

}  // namespace

file_result convert_file(const std::string& input, const std::string& output,
                         const unit_codec& codec, const file_options& options,
                         file_events* events) {
    file_result r;

    unique_fd in(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return fail(r, file_status::input_failed, errno);
    struct stat in_stat {};
    if (::fstat(in.get(), &in_stat) != 0) return fail(r, file_status::input_failed, errno);
    if (S_ISDIR(in_stat.st_mode)) return fail(r, file_status::input_failed, EISDIR);
    if (S_ISREG(in_stat.st_mode)) ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::uint64_t total = S_ISREG(in_stat.st_mode) ? in_stat.st_size : 0;

    // The output is checked before anything is created: it must not be the input under another
    // name, and an existing output lends its permission bits to the file that replaces it.
    struct stat out_stat {};
    const bool replacing = ::stat(output.c_str(), &out_stat) == 0;
    if (replacing) {
        if (out_stat.st_dev == in_stat.st_dev && out_stat.st_ino == in_stat.st_ino)
            return fail(r, file_status::same_file, 0);
        if (!options.replace_existing) return fail(r, file_status::output_exists, EEXIST);
        if (S_ISDIR(out_stat.st_mode)) return fail(r, file_status::output_failed, EISDIR);
    }

    temporary_output temp(events);
    unique_fd out(temp.open(output));
    if (out.get() < 0) return fail(r, file_status::output_failed, errno);
    if (replacing) {
        // What truncating the old file in place would have kept: its owner and mode. A caller
        // who may not give the file away keeps it as its own.
        if (out_stat.st_uid != ::geteuid() || out_stat.st_gid != ::getegid())
            (void)::fchown(out.get(), out_stat.st_uid, out_stat.st_gid);
        if (::fchmod(out.get(), out_stat.st_mode & 0777) != 0)
            return fail(r, file_status::output_failed, errno);
    }

    // Inputs of more than one chunk in a regular file are read and converted on a second thread
    // while this one writes; a read of a regular file never blocks for long, so stopping that
    // thread after a failed write is always prompt. Pipes and devices keep to one thread.
    const bool overlap = S_ISREG(in_stat.st_mode) &&
                         total > static_cast<std::uint64_t>(io_chunk_records * codec.input_unit);
    const loop_result l = overlap ? convert_overlapped(in.get(), out.get(), codec, total, r, events)
                                  : convert_serial(in.get(), out.get(), codec, total, r, events);
    if (l.status != file_status::ok) return fail(r, l.status, l.error);
    if (l.carried > 0 && options.whole_units_only) return fail(r, file_status::partial_unit, 0);
    r.bytes_written = r.records * codec.output_unit;

    // An older output is replaced only by data that will survive a crash.
    if (replacing && ::fsync(out.get()) != 0) return fail(r, file_status::output_failed, errno);
    if (int e = out.close()) return fail(r, file_status::output_failed, e);
    if (int e = temp.commit(output, options.replace_existing)) {
        return fail(r,
                    e == EEXIST && !options.replace_existing ? file_status::output_exists
                                                             : file_status::output_failed,
                    e);
    }
    return r;
}

file_result pack_file_to(const std::string& input, const std::string& output, file_events* events) {
    static constexpr unit_codec packer{record_size, block_size, &pack_records};
    return convert_file(input, output, packer, {}, events);
}

}  // namespace vokpak

namespace vokpak {

file_result unpack_file_to(const std::string& input, const std::string& output,
                           file_events* events) {
    static constexpr unit_codec unpacker{block_size, record_size, &unpack_records};
    // A regular file's size tells at once that it is no packed file, before a whole file's
    // worth of records is written only to be thrown away; other inputs are caught at the end.
    struct stat st {};
    if (::stat(input.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size % block_size != 0) {
        file_result r;
        r.status = file_status::partial_unit;
        return r;
    }
    return convert_file(input, output, unpacker,
                        file_options{.replace_existing = false, .whole_units_only = true}, events);
}

}  // namespace vokpak
