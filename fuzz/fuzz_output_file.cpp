// An output written in pieces under a name, on arbitrary programs. The input program:
//   byte 0: bit 0: an older output is at the name when it is opened; bit 1: an existing file is
//           kept rather than replaced; bits 2-4: what takes the name meanwhile (0: nothing
//           changes; 1: a new file; 2: a link to another file; 3: a FIFO; 4: a directory; 5 to
//           7: the older output is removed); bits 5-6: when (0: before the first write; 1: after
//           the last; 2: as the output takes the name at commit; 3: never)
//   byte 1: how it ends (bits 0-1: 0 or 1 commit, 2 abort, 3 the object's end)
//   bytes 2 on: the pieces written, one a byte, of (byte * 37) bytes each
// Held to: an open over an older output that is kept fails as such; every write succeeds and
// counts nothing until the commit; a commit puts exactly the bytes written under the name, as a
// regular file with the owner and bits of the regular file it replaced (the caller's, 0644 under
// umask 022, where none was there or a link was), and fails leaving a FIFO or a directory (or,
// when kept, anything) as it is; an output not committed leaves the name as the change left it;
// no other name is ever left in the directory. Run as root, the older output and the new file
// belong to another user.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "check.hpp"
#include "scratch.hpp"
#include "vokpak/output_file.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

enum class held { nothing, older, file, link, fifo, directory };

bytes read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

void write_whole(const std::string& path, const bytes& data, unsigned mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data.data()),
                  static_cast<std::streamsize>(data.size()));
        FUZZ_CHECK(out.good());
    }
    FUZZ_CHECK(::chmod(path.c_str(), mode) == 0);
    if (::geteuid() == 0) FUZZ_CHECK(::chown(path.c_str(), 65534, 65534) == 0);
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Makes the change of the program happen at the chosen call.
struct changer final : vokpak::file_events {
    std::function<void()> change;
    bool at_placing = false;
    int calls = 0;
    void temp_creating() noexcept override {
        if (at_placing && ++calls == 2) change();
    }
};

const bytes older_bytes = {'o', 'l', 'd'}, new_bytes = {'n', 'e', 'w'},
            other_bytes = {'o', 't', 'h', 'e', 'r'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool older = data[0] & 1;
    const bool keep = data[0] & 2;
    const unsigned kind = (data[0] >> 2) & 7;
    const unsigned when = (data[0] >> 5) & 3;
    const unsigned ending = data[1] & 3;
    const bool commit = ending < 2;
    ::umask(022);

    const std::string dir = fuzz::scratch::dir();
    for (const auto& name : names_in(dir)) fs::remove_all(dir + "/" + name);
    const std::string path = dir + "/out", other = dir + "/other";
    if (older) write_whole(path, older_bytes, 0640);

    // What the name holds once the change is made.
    held now = older ? held::older : held::nothing;
    bool changed = false;
    auto change = [&] {
        if (kind == 0) return;
        changed = true;
        fs::remove(path);
        switch (kind) {
            case 1:
                write_whole(path, new_bytes, 0600);
                now = held::file;
                break;
            case 2:
                write_whole(other, other_bytes, 0600);
                FUZZ_CHECK(::symlink("other", path.c_str()) == 0);
                now = held::link;
                break;
            case 3:
                FUZZ_CHECK(::mkfifo(path.c_str(), 0644) == 0);
                now = held::fifo;
                break;
            case 4:
                FUZZ_CHECK(::mkdir(path.c_str(), 0755) == 0);
                now = held::directory;
                break;
            default:
                now = held::nothing;
                break;
        }
    };
    changer events;
    events.change = change;
    events.at_placing = when == 2 && commit;

    bytes written;
    std::optional<vokpak::output_file> out(std::in_place);
    const vokpak::file_result opened = out->open(path, {.replace_existing = !keep}, &events);
    if (older && keep) {
        FUZZ_CHECK(opened.status == vokpak::file_status::output_exists && opened.error == EEXIST);
        FUZZ_CHECK(read_whole(path) == older_bytes);
        FUZZ_CHECK(names_in(dir) == std::vector<std::string>{"out"});
        return 0;
    }
    FUZZ_CHECK(opened.status == vokpak::file_status::ok && !out->writes_directly());
    if (when == 0) change();
    for (std::size_t k = 2; k < size; ++k) {
        bytes piece(data[k] * 37u);
        for (std::size_t i = 0; i < piece.size(); ++i)
            piece[i] = static_cast<std::uint8_t>((written.size() + i) * 7 + 1);
        const vokpak::file_result r = out->write(piece.data(), piece.size());
        FUZZ_CHECK(r.status == vokpak::file_status::ok && r.bytes_written == 0);
        written.insert(written.end(), piece.begin(), piece.end());
    }
    if (when == 1) change();

    std::optional<vokpak::file_result> committed;
    if (commit)
        committed = out->commit();
    else if (ending == 2)
        out->abort();
    out.reset();
    FUZZ_CHECK(changed == (kind != 0 && (when < 2 || (when == 2 && commit))));

    // What the name holds in the end, and the outcome of a commit.
    struct stat st {};
    const bool there = ::lstat(path.c_str(), &st) == 0;
    FUZZ_CHECK(there || errno == ENOENT);
    const bool other_made = fs::exists(fs::symlink_status(other));
    std::vector<std::string> names;
    if (committed) {
        const bool replaced =
            now == held::nothing ||
            (!keep && (now == held::older || now == held::file || now == held::link));
        if (replaced) {
            FUZZ_CHECK(committed->status == vokpak::file_status::ok);
            FUZZ_CHECK(committed->bytes_written == written.size());
            FUZZ_CHECK(there && S_ISREG(st.st_mode));
            FUZZ_CHECK(read_whole(path) == written);
            const bool adopts = now == held::older || now == held::file;
            const bool anothers = adopts && ::geteuid() == 0;
            FUZZ_CHECK(st.st_uid == (anothers ? 65534u : ::geteuid()));
            FUZZ_CHECK(st.st_gid == (anothers ? 65534u : ::getegid()));
            FUZZ_CHECK((st.st_mode & 07777) == (now == held::older  ? 0640u
                                                : now == held::file ? 0600u
                                                                    : 0644u));
        } else {
            FUZZ_CHECK(committed->bytes_written == 0);
            if (keep && now != held::fifo) {
                FUZZ_CHECK(committed->status == vokpak::file_status::output_exists);
                FUZZ_CHECK(committed->error == EEXIST);
            } else {
                FUZZ_CHECK(committed->status == vokpak::file_status::output_failed);
                FUZZ_CHECK(committed->error == (now == held::fifo ? EEXIST : EISDIR));
            }
        }
        if (!replaced) FUZZ_CHECK(there);
    }
    // Whatever is not replaced is as the program left it.
    if (!committed || committed->status != vokpak::file_status::ok) {
        switch (now) {
            case held::nothing:
                FUZZ_CHECK(!there);
                break;
            case held::older:
                FUZZ_CHECK(read_whole(path) == older_bytes);
                break;
            case held::file:
                FUZZ_CHECK(S_ISREG(st.st_mode) && read_whole(path) == new_bytes);
                break;
            case held::link:
                FUZZ_CHECK(S_ISLNK(st.st_mode));
                break;
            case held::fifo:
                FUZZ_CHECK(S_ISFIFO(st.st_mode));
                break;
            case held::directory:
                FUZZ_CHECK(S_ISDIR(st.st_mode));
                break;
        }
    }
    if (other_made) FUZZ_CHECK(read_whole(other) == other_bytes);
    if (there) names.push_back("out");
    if (other_made) names.insert(names.begin(), "other");
    std::sort(names.begin(), names.end());
    FUZZ_CHECK(names_in(dir) == names);
    return 0;
}
