// The bit streams under arbitrary sequences of operations, held to a plain model: a file as a
// sequence of bits, and each stream as one of the states Empty (no file stream), Open, Failed
// (the file did not open, or a rewind of a closed stream), Ended (input at end of file) and
// Closed.
//
// The input is a program, one operation per byte (the byte modulo the number of operations),
// some followed by argument bytes:
//   0 out.write(count, value)   count: 1 byte (modulo 33), value: 4 bytes, big-endian
//   1 out.flush()               2 out.close()
//   3 out.open(file)            file: 1 byte (modulo 3: a, b, a name that cannot be created)
//   4 out rebuilt: the old one destroyed, a new one built from 1 byte (modulo 4: the default
//     constructor, else on file (byte - 1) as for open)
//   5 in.read(count)            count: 1 byte (modulo 33)
//   6 in.reset()                7 in.rewind()               8 in.close()
//   9 in.open(file)             file: 1 byte (modulo 4: a, b, a missing file, c)
//  10 in rebuilt: the default constructor for byte % 5 == 0, else on file (byte - 1) as for open
//  11 file c rewritten          length: 1 byte, then that many bytes (fewer when the input ends)
// The output stream writes files a and b, the input stream reads them and c. A file is opened
// by one stream only while the other does not hold it open: the model knows a file's bytes only
// once the output stream has closed it, and the input stream's file stream reads ahead. A
// program that asks otherwise has the input stream take c, and the output stream the other of a
// and b, instead.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "check.hpp"
#include "scratch.hpp"
#include "vokpak/bitstream.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

enum class state { empty, open, failed, ended, closed };

constexpr int file_a = 0, file_b = 1, file_missing = 2, file_c = 3, file_uncreatable = 4;

std::string name_of(int file) {
    switch (file) {
        case file_a:
            return fuzz::scratch::file("a");
        case file_b:
            return fuzz::scratch::file("b");
        case file_missing:
            return fuzz::scratch::file("missing");
        case file_c:
            return fuzz::scratch::file("c");
        default:
            return fuzz::scratch::file("no-such-directory/x");
    }
}

bytes read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

// What is known of the files on disk: their bytes, or nothing when they do not exist.
struct disk_model {
    std::optional<bytes> content[4];
};

struct out_model {
    state st = state::empty;
    int file = -1;
    bytes written;              // bytes put into the file stream while open
    std::uint32_t pending = 0;  // bits of the partial byte, right-aligned
    int pending_bits = 0;

    void put(std::uint8_t byte) {
        if (st == state::open) written.push_back(byte);
    }
    void write(int count, std::uint32_t value) {
        if (st == state::empty) return;
        for (int i = count - 1; i >= 0; --i) {
            pending = (pending << 1) | ((value >> i) & 1u);
            if (++pending_bits == 8) {
                put(static_cast<std::uint8_t>(pending));
                pending = 0;
                pending_bits = 0;
            }
        }
    }
    void flush() {
        if (st == state::empty || pending_bits == 0) return;
        put(static_cast<std::uint8_t>(pending << (8 - pending_bits)));
        pending = 0;
        pending_bits = 0;
    }
    // flush() and the file closed: its bytes are now on disk, and the file agrees unless it was
    // emptied again at once by reopening it (`reopened`).
    void finish(disk_model& disk, bool reopened = false) {
        flush();
        if (st != state::open) return;
        disk.content[file] = written;
        if (!reopened) FUZZ_CHECK(read_whole(name_of(file)) == written);
        st = state::closed;
    }
    // A new file stream on `f`; an existing file is emptied.
    void start(int f, disk_model& disk) {
        pending = 0;
        pending_bits = 0;
        written.clear();
        file = f;
        if (f == file_uncreatable) {
            st = state::failed;
        } else {
            st = state::open;
            disk.content[f] = bytes{};
        }
    }
};

struct in_model {
    state st = state::empty;
    int file = -1;
    bytes data;  // the file's bytes when it was opened
    std::size_t next = 0;
    std::uint32_t buffered = 0;  // bits not yet delivered, right-aligned
    int buffered_bits = 0;

    bool holds_open(int f) const { return file == f && (st == state::open || st == state::ended); }

    void start(int f, const disk_model& disk) {
        file = f;
        buffered = 0;
        buffered_bits = 0;
        next = 0;
        if (f != file_missing && disk.content[f]) {
            data = *disk.content[f];
            st = state::open;
        } else {
            data.clear();
            st = state::failed;
        }
    }
    // The next `count` bits as a bit sequence gives them: all of them when there are enough,
    // otherwise those there are, in their final places with zeros below, and the end reached.
    bool read(int count, std::uint32_t& value) {
        value = 0;
        if (st == state::empty) return false;
        if (count == 0) return true;
        const std::uint64_t file_bits = st == state::open ? 8 * (data.size() - next) : 0;
        if (static_cast<std::uint64_t>(count) <= buffered_bits + file_bits) {
            std::uint64_t bits = buffered;
            int have = buffered_bits;
            while (have < count) {
                bits = (bits << 8) | data[next++];
                have += 8;
            }
            value = static_cast<std::uint32_t>(bits >> (have - count));
            buffered_bits = have - count;
            buffered = static_cast<std::uint32_t>(bits & ((std::uint64_t{1} << buffered_bits) - 1));
            return true;
        }
        std::uint64_t bits = buffered;
        int have = buffered_bits;
        if (st == state::open) {
            for (; next < data.size(); ++next) {
                bits = (bits << 8) | data[next];
                have += 8;
            }
            st = state::ended;
        }
        value = static_cast<std::uint32_t>(bits << (count - have));
        buffered = 0;
        buffered_bits = 0;
        return false;
    }
    void rewind() {
        if (st == state::empty) return;
        buffered = 0;
        buffered_bits = 0;
        if (st == state::open || st == state::ended) {
            st = state::open;
            next = 0;
        } else {
            st = state::failed;
        }
    }
    void close() {
        if (st == state::open || st == state::ended) st = state::closed;
    }
};

class program {
  public:
    program(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    bool done() const { return p_ == end_; }
    std::uint8_t byte() { return p_ == end_ ? 0 : *p_++; }
    std::uint32_t word() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        return v;
    }

  private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

void check_out(const vokpak::obstream& out, const out_model& m) {
    FUZZ_CHECK(out.bits_pending() == m.pending_bits);
    if (m.st == state::open) FUZZ_CHECK(out.good());
    if (m.st == state::empty || m.st == state::failed) FUZZ_CHECK(!out.good());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (int f : {file_a, file_b, file_c}) ::unlink(name_of(f).c_str());
    disk_model disk;
    auto out = std::make_unique<vokpak::obstream>();
    auto in = std::make_unique<vokpak::ibstream>();
    out_model om;
    in_model im;

    // The output stream's file: not the one the input stream holds open.
    auto out_target = [&](int f) {
        if (f != file_uncreatable && im.holds_open(f)) return f == file_a ? file_b : file_a;
        return f;
    };
    // The input stream's file: not one the output stream is writing.
    auto in_target = [&](int f) {
        if ((f == file_a || f == file_b) && om.st == state::open && om.file == f) return file_c;
        return f;
    };
    const int out_files[] = {file_a, file_b, file_uncreatable};
    const int in_files[] = {file_a, file_b, file_missing, file_c};

    program prog(data, size);
    while (!prog.done()) {
        switch (prog.byte() % 12) {
            case 0: {
                const int count = prog.byte() % 33;
                const std::uint32_t value = prog.word();
                out->write(count, static_cast<std::int32_t>(value));
                om.write(count, value);
                break;
            }
            case 1:
                out->flush();
                om.flush();
                break;
            case 2:
                out->close();
                om.finish(disk);
                break;
            case 3: {
                const int f = out_target(out_files[prog.byte() % 3]);
                const bool opened = out->open(name_of(f));
                om.finish(disk, f == om.file);
                om.start(f, disk);
                FUZZ_CHECK(opened == (om.st == state::open));
                break;
            }
            case 4: {
                const std::uint8_t b = prog.byte() % 4;
                out.reset();
                om.finish(disk);
                if (b == 0) {
                    out = std::make_unique<vokpak::obstream>();
                    om = out_model{};
                } else {
                    const int f = out_target(out_files[b - 1]);
                    out = std::make_unique<vokpak::obstream>(name_of(f));
                    om.start(f, disk);
                }
                break;
            }
            case 5: {
                const int count = prog.byte() % 33;
                std::int32_t value = -1;
                std::uint32_t expected = 0;
                const bool ok = in->read(count, value);
                FUZZ_CHECK(ok == im.read(count, expected));
                FUZZ_CHECK(static_cast<std::uint32_t>(value) == expected);
                break;
            }
            case 6:
                in->reset();
                im.buffered = 0;
                im.buffered_bits = 0;
                break;
            case 7:
                in->rewind();
                im.rewind();
                break;
            case 8:
                in->close();
                im.close();
                break;
            case 9: {
                const int f = in_target(in_files[prog.byte() % 4]);
                const bool opened = in->open(name_of(f));
                im.start(f, disk);
                FUZZ_CHECK(opened == (im.st == state::open));
                break;
            }
            case 10: {
                const std::uint8_t b = prog.byte() % 5;
                in.reset();
                if (b == 0) {
                    in = std::make_unique<vokpak::ibstream>();
                    im = in_model{};
                } else {
                    const int f = in_target(in_files[b - 1]);
                    in = std::make_unique<vokpak::ibstream>(name_of(f));
                    im.start(f, disk);
                }
                break;
            }
            case 11: {
                bytes content(prog.byte());
                for (auto& c : content) c = prog.byte();
                if (im.holds_open(file_c)) break;
                std::ofstream f(name_of(file_c), std::ios::binary | std::ios::trunc);
                f.write(reinterpret_cast<const char*>(content.data()),
                        static_cast<std::streamsize>(content.size()));
                f.close();
                FUZZ_CHECK(f.good());
                disk.content[file_c] = content;
                break;
            }
        }
        check_out(*out, om);
        FUZZ_CHECK(in->bits_buffered() == im.buffered_bits);
    }
    out.reset();
    om.finish(disk);
    in.reset();
    for (int f : {file_a, file_b, file_c}) {
        if (disk.content[f]) FUZZ_CHECK(read_whole(name_of(f)) == *disk.content[f]);
    }
    return 0;
}
