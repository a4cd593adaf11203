#include "vokpak/output_file.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <functional>
#include <string>
#include <thread>

#include "support.hpp"
#include "vokpak/bitstream.hpp"

namespace {

using test::bytes;
using vokpak::file_status;

const bytes data = test::random_bytes(5000, 31);

#ifdef _WIN32
constexpr int exists_error = 80;         // ERROR_FILE_EXISTS
constexpr int invalid_name_error = 123;  // ERROR_INVALID_NAME
#else
constexpr int exists_error = EEXIST;
constexpr int invalid_name_error = EINVAL;
#endif

vokpak::file_result write_all(vokpak::output_file& out, const bytes& b) {
    // In uneven pieces, as a caller writes.
    for (std::size_t at = 0; at < b.size(); at += 777) {
        const auto r = out.write(b.data() + at, std::min<std::size_t>(777, b.size() - at));
        if (r.status != file_status::ok) return r;
    }
    return {};
}

// The output takes the name only at commit(), whole, replacing an older one where allowed; until
// then the name holds what it held.
TEST(OutputFile, TakesTheNameOnlyAtCommit) {
    struct {
        const char* name;
        bool older;
    } cases[] = {{"nothing there", false}, {"an older output", true}};
    for (const auto& c : cases) {
        test::scratch_dir dir;
        if (c.older) test::write_file(dir / "out.zvk", {1, 2, 3});
        vokpak::output_file out;
        ASSERT_EQ(out.open(dir / "out.zvk").status, file_status::ok) << c.name;
        EXPECT_FALSE(out.writes_directly());
        ASSERT_EQ(write_all(out, data).status, file_status::ok) << c.name;
        // The temporary file may have a short name of its own meanwhile, where the system
        // gives none without a name.
        if (c.older) {
            EXPECT_EQ(test::read_file(dir / "out.zvk"), (bytes{1, 2, 3}));
        } else {
            EXPECT_FALSE(test::fs::exists(test::path_of(dir / "out.zvk")));
        }
        const auto r = out.commit();
        ASSERT_EQ(r.status, file_status::ok) << c.name;
        EXPECT_EQ(r.bytes_written, data.size());
        EXPECT_FALSE(out.is_open());
        EXPECT_EQ(test::read_file(dir / "out.zvk"), data) << c.name;
        EXPECT_EQ(dir.names(), std::vector<std::string>{"out.zvk"}) << c.name;
    }
}

// An output not committed, by abort() or by its end, leaves the older output and nothing else.
TEST(OutputFile, AnOutputNotCommittedLeavesNothing) {
    for (const bool by_destructor : {false, true}) {
        test::scratch_dir dir;
        test::write_file(dir / "out.zvk", {7});
        {
            vokpak::output_file out;
            ASSERT_EQ(out.open(dir / "out.zvk").status, file_status::ok);
            ASSERT_EQ(write_all(out, data).status, file_status::ok);
            if (!by_destructor) out.abort();
        }
        EXPECT_EQ(test::read_file(dir / "out.zvk"), bytes{7});
        EXPECT_EQ(dir.names(), std::vector<std::string>{"out.zvk"});
    }
}

// What refuses the output at open(), before anything is written, and every call after a
// failure or a commit.
TEST(OutputFile, RefusalsComeAtOpenAndCloseTheOutput) {
    test::scratch_dir dir;
    test::write_file(dir / "taken.zvk", {1});
    test::fs::create_directory(dir / "dir.zvk");
    const vokpak::file_options keep{.replace_existing = false};
    struct {
        std::string path;
        vokpak::file_options options;
        file_status status;
        int error;
    } cases[] = {
        {dir / "taken.zvk", keep, file_status::output_exists, exists_error},
        {dir / "dir.zvk", {}, file_status::output_failed, test::is_directory_error},
        {dir / "missing/out.zvk", {}, file_status::output_failed, test::missing_path_error},
#ifndef _WIN32
        {dir / std::string(256, 'n'), {}, file_status::output_failed, ENAMETOOLONG},
#endif
    };
    for (const auto& c : cases) {
        vokpak::output_file out;
        const auto r = out.open(c.path, c.options);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.error, c.error) << c.path;
        EXPECT_FALSE(out.is_open());
        EXPECT_EQ(out.write(data.data(), 1).status, file_status::output_failed);
        EXPECT_EQ(out.commit().status, file_status::output_failed);
    }
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"dir.zvk", "taken.zvk"}));
    EXPECT_EQ(test::read_file(dir / "taken.zvk"), bytes{1});
}

// A name holding a NUL names no file: every call that takes a name refuses it, rather than
// take the part before the NUL ("victim") for it, and writes nothing.
TEST(NameWithANul, IsRefusedByEveryCallAndNothingIsWritten) {
    test::scratch_dir dir;
    const bytes older = {1, 2, 3};
    const bytes records = test::random_bytes(480, 5);
    const std::string victim = dir / "victim";
    const std::string with_nul = victim + std::string("\0.zvk", 5);
    struct {
        const char* name;
        std::function<vokpak::file_result()> call;
        file_status status;
    } cases[] = {
        {"pack_file_to, output", [&] { return vokpak::pack_file_to(dir / "in.obj", with_nul); },
         file_status::output_failed},
        {"pack_file_to, input", [&] { return vokpak::pack_file_to(with_nul, dir / "out.zvk"); },
         file_status::input_failed},
        {"unpack_file_to, input", [&] { return vokpak::unpack_file_to(with_nul, dir / "out.obj"); },
         file_status::input_failed},
        {"convert_file, endpoints",
         [&] {
             return vokpak::convert_file(vokpak::file_endpoint::file(dir / "in.obj"),
                                         vokpak::file_endpoint::file(with_nul),
                                         vokpak::packing_codec);
         },
         file_status::output_failed},
        {"output_file::open",
         [&] {
             vokpak::output_file out;
             auto r = out.open(with_nul);
             if (out.is_open()) {
                 (void)out.write(records.data(), records.size());
                 (void)out.commit();
             }
             return r;
         },
         file_status::output_failed},
        {"open_to_append",
         [&] {
             std::intptr_t handle = -1;
             auto r = vokpak::open_to_append(with_nul, handle);
             EXPECT_EQ(handle, -1);
             return r;
         },
         file_status::output_failed},
    };
    for (const auto& c : cases) {
        test::write_file(victim, older);
        test::write_file(dir / "in.obj", records);
        const auto r = c.call();
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.error, invalid_name_error) << c.name;
        EXPECT_EQ(r.bytes_written, 0u) << c.name;
        EXPECT_EQ(test::read_file(victim), older) << c.name;
        EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.obj", "victim"})) << c.name;
    }
    // The bit streams open nothing under such a name: a write is lost, a read finds no file.
    {
        vokpak::obstream out(with_nul);
        out.write(8, 0xAB);
        EXPECT_FALSE(out.open(with_nul));
    }
    vokpak::ibstream in(with_nul);
    EXPECT_FALSE(in.open(with_nul));
    std::int32_t value = 0;
    EXPECT_FALSE(in.read(8, value));
    EXPECT_EQ(test::read_file(victim), older);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.obj", "victim"}));
}

#ifndef _WIN32
// A FIFO at the name is written into as it goes and stays a FIFO; a socket is refused.
TEST(OutputFile, AFifoIsWrittenIntoAndASocketRefused) {
    test::scratch_dir dir;
    const std::string fifo = dir / "pipe.zvk";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    bytes got;
    std::thread reader([&] {
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        std::uint8_t buffer[4096];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            got.insert(got.end(), buffer, buffer + n);
        ::close(fd);
    });
    vokpak::output_file out;
    ASSERT_EQ(out.open(fifo).status, file_status::ok);
    EXPECT_TRUE(out.writes_directly());
    const auto w = write_all(out, data);
    const auto r = out.commit();
    reader.join();
    ASSERT_EQ(w.status, file_status::ok);
    ASSERT_EQ(r.status, file_status::ok);
    EXPECT_EQ(r.bytes_written, data.size());
    EXPECT_EQ(got, data);
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    const std::string socket_path = dir / "s.zvk";
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    socket_path.copy(address.sun_path, socket_path.size());
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const auto refused = out.open(socket_path);
    ::close(s);
    EXPECT_EQ(refused.status, file_status::output_failed);
    EXPECT_NE(refused.error, 0);
    ASSERT_EQ(::lstat(socket_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
}

// A device at the name is written into and stays that device: a copy of the null device.
TEST(OutputFile, ADeviceIsWrittenIntoAndStays) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root makes device nodes";
    test::scratch_dir dir;
    const std::string null_copy = dir / "null";
    ASSERT_EQ(::mknod(null_copy.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    vokpak::output_file out;
    ASSERT_EQ(out.open(null_copy).status, file_status::ok);
    ASSERT_EQ(write_all(out, data).status, file_status::ok);
    EXPECT_EQ(out.commit().bytes_written, data.size());
    struct stat st {};
    ASSERT_EQ(::lstat(null_copy.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    EXPECT_EQ(dir.names(), std::vector<std::string>{"null"});
}

// In a world-writable sticky directory, another user's file at the name is refused, root
// included: at open() when it was there, at commit() when it appeared meanwhile. The file it
// planted keeps its bytes, and no temporary file is left.
TEST(OutputFile, APlantedFileInAStickyDirectoryIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
    for (const bool appears_later : {false, true}) {
        test::scratch_dir dir;
        const std::string sticky = dir / "tmp";
        ASSERT_EQ(::mkdir(sticky.c_str(), 0777), 0);
        ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
        const std::string planted = sticky + "/secret.zvk";
        const auto plant = [&] {
            test::write_file(planted, {9, 9});
            ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
            ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
        };
        if (!appears_later) plant();
        vokpak::output_file out;
        vokpak::file_result r = out.open(planted);
        if (appears_later) {
            ASSERT_EQ(r.status, file_status::ok);
            ASSERT_EQ(write_all(out, data).status, file_status::ok);
            plant();
            r = out.commit();
        }
        EXPECT_EQ(r.status, file_status::output_failed) << appears_later;
        EXPECT_EQ(r.error, EACCES) << appears_later;
        EXPECT_EQ(r.bytes_written, 0u);
        EXPECT_EQ(test::read_file(planted), (bytes{9, 9}));
        EXPECT_EQ(test::names_in(sticky), std::vector<std::string>{"secret.zvk"});
    }
}

// A replaced output keeps its owner, group and permissions.
TEST(OutputFile, AReplacedOutputKeepsItsOwnerAndBits) {
    test::scratch_dir dir;
    const std::string path = dir / "out.zvk";
    test::write_file(path, {1});
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    vokpak::output_file out;
    ASSERT_EQ(out.open(path).status, file_status::ok);
    ASSERT_EQ(write_all(out, data).status, file_status::ok);
    ASSERT_EQ(out.commit().status, file_status::ok);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(test::read_file(path), data);
}

// Changes what the output name holds when the output's temporary file is made (after the name
// was judged, before the commit), or right before the output takes the name.
struct name_changer final : vokpak::file_events {
    int at_call = 1;  // of temp_creating(): 1 as the file is made, 2 as it takes the name
    std::function<void()> change;
    int calls = 0;
    void temp_creating() noexcept override {
        if (++calls == at_call) change();
    }
};

// What took the place of another user's older output between the judgement and the commit is
// held to the rules of the start, whichever call writes the output and whenever it changed: a
// file that is gone, or a link, gives the caller's own new file; a stream or a directory is left
// as it is and the commit fails; another file is replaced, keeping that file's owner and bits.
TEST(OutputFile, WhatTookTheOlderOutputsPlaceIsJudgedAndItsOwnerTakenOnlyThen) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
    struct change_case {
        const char* name;
        std::function<void(const std::string&)> make;  // at the name, once the older is gone
        file_status status;
        int error;
        unsigned mode;  // of a regular file at the name in the end, under umask 022
        unsigned owner;
    };
    const unsigned self = ::geteuid();
    const change_case changes[] = {
        {"removed", [](const std::string&) {}, file_status::ok, 0, 0644, self},
        {"a link to another's file",
         [](const std::string& path) {
             test::write_file(path + ".target", {5});
             ASSERT_EQ(::chown((path + ".target").c_str(), 65534, 65534), 0);
             ASSERT_EQ(::symlink("out.zvk.target", path.c_str()), 0);
         },
         file_status::ok, 0, 0644, self},
        {"another file of another's",
         [](const std::string& path) {
             test::write_file(path, {6});
             ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
             ASSERT_EQ(::chown(path.c_str(), 65533, 65533), 0);
         },
         file_status::ok, 0, 0600, 65533},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); },
         file_status::output_failed, EEXIST, 0, 0},
        {"a directory", [](const std::string& path) { test::fs::create_directory(path); },
         file_status::output_failed, EISDIR, 0, 0},
    };
    const mode_t mask = ::umask(022);
    for (const auto& c : changes)
        for (const int at_call : {1, 2})
            for (const bool engine : {false, true}) {
                const std::string what = std::string(c.name) +
                                         (at_call == 1 ? " at creation" : " at placing") +
                                         (engine ? ", pack_file_to" : ", output_file");
                test::scratch_dir dir;
                const std::string path = dir / "out.zvk";
                test::write_file(path, {1});
                ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
                ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
                const bytes records = test::random_bytes(4800, 8);
                test::write_file(dir / "in.obj", records);
                name_changer events;
                events.at_call = at_call;
                events.change = [&] {
                    test::fs::remove(path);
                    c.make(path);
                };
                vokpak::file_result r;
                if (engine) {
                    r = vokpak::pack_file_to(dir / "in.obj", path, &events);
                } else {
                    vokpak::output_file out;
                    ASSERT_EQ(out.open(path, {}, &events).status, file_status::ok) << what;
                    ASSERT_EQ(write_all(out, data).status, file_status::ok) << what;
                    r = out.commit();
                }
                EXPECT_EQ(r.status, c.status) << what;
                EXPECT_EQ(r.error, c.error) << what;
                struct stat st {};
                ASSERT_EQ(::lstat(path.c_str(), &st), 0) << what;
                if (c.status == file_status::ok) {
                    EXPECT_TRUE(S_ISREG(st.st_mode)) << what;
                    EXPECT_EQ(st.st_mode & 07777, c.mode) << what;
                    EXPECT_EQ(st.st_uid, c.owner) << what;
                    EXPECT_EQ(st.st_gid, c.owner == self ? ::getegid() : c.owner) << what;
                    test::scratch_dir ref;
                    EXPECT_EQ(test::read_file(path),
                              engine ? test::reference_pack(records, ref) : data)
                        << what;
                } else {
                    EXPECT_EQ(S_ISFIFO(st.st_mode), c.error == EEXIST) << what;
                    EXPECT_EQ(S_ISDIR(st.st_mode), c.error == EISDIR) << what;
                }
                for (const auto& name : dir.names())
                    EXPECT_NE(name.rfind(test::temp_name_prefix, 0), 0u) << what << ": " << name;
            }
    ::umask(mask);
}
#endif

// Writes all of `b` through a handle that open_to_append() gave, and closes it.
bool write_and_close(std::intptr_t handle, const bytes& b) {
#ifdef _WIN32
    const auto h = reinterpret_cast<HANDLE>(handle);
    DWORD n = 0;
    const bool ok =
        ::WriteFile(h, b.data(), static_cast<DWORD>(b.size()), &n, nullptr) && n == b.size();
    return ::CloseHandle(h) && ok;
#else
    const bool ok =
        ::write(static_cast<int>(handle), b.data(), b.size()) == static_cast<ssize_t>(b.size());
    return ::close(static_cast<int>(handle)) == 0 && ok;
#endif
}

// A missing file is made and an existing one grows at its end, each time through a handle of
// its own; a directory is refused, and the handle stays -1.
TEST(OpenToAppend, MakesOrGrowsTheFileAndRefusesADirectory) {
    test::scratch_dir dir;
    const std::string path = dir / "out.zvk";
    for (const bytes& expected : {bytes{1, 2, 3}, bytes{1, 2, 3, 1, 2, 3}}) {
        std::intptr_t handle = -1;
        const auto r = vokpak::open_to_append(path, handle);
        ASSERT_EQ(r.status, file_status::ok) << r.error;
        ASSERT_TRUE(write_and_close(handle, {1, 2, 3}));
        EXPECT_EQ(test::read_file(path), expected);
    }
    test::fs::create_directory(test::path_of(dir / "dir.zvk"));
    std::intptr_t handle = 7;
    const auto refused = vokpak::open_to_append(dir / "dir.zvk", handle);
    EXPECT_EQ(refused.status, file_status::output_failed);
    EXPECT_EQ(refused.error, test::is_directory_error);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(refused.bytes_written, 0u);
}

#ifndef _WIN32
// A link at the name leads to the file it names, which grows; the link stays a link.
TEST(OpenToAppend, ALinkLeadsToItsFile) {
    test::scratch_dir dir;
    test::write_file(dir / "out.zvk", {9});
    ASSERT_EQ(::symlink("out.zvk", (dir / "link.zvk").c_str()), 0);
    std::intptr_t handle = -1;
    ASSERT_EQ(vokpak::open_to_append(dir / "link.zvk", handle).status, file_status::ok);
    ASSERT_TRUE(write_and_close(handle, {4, 5}));
    EXPECT_EQ(test::read_file(dir / "out.zvk"), (bytes{9, 4, 5}));
    struct stat st {};
    ASSERT_EQ(::lstat((dir / "link.zvk").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}
#endif

}  // namespace
