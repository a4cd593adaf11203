// The tools' temporary output files as a Linux test sees them: the file a running tool writes,
// found through /proc whether it has a name or not, and a filter that refuses files without a
// name, so that a test can run the tools as they run on a file system that has none.
#pragma once

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "support.hpp"

namespace test {

// How the tool under test makes its temporary file.
enum class temp_mode {
    anonymous,  // as the system allows: without a name until it is complete
    named,      // as on a file system without anonymous files: under a short name of its own
};

inline const char* temp_mode_name(temp_mode m) {
    return m == temp_mode::anonymous ? "Anonymous" : "Named";
}

inline void PrintTo(temp_mode m, std::ostream* os) {
    *os << temp_mode_name(m);
}

#if defined(__x86_64__)
inline constexpr unsigned audit_arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr unsigned audit_arch = AUDIT_ARCH_AARCH64;
#elif defined(__s390x__)
inline constexpr unsigned audit_arch = AUDIT_ARCH_S390X;
#else
inline constexpr unsigned audit_arch = 0;
#endif

// In a child before exec: every open of a file without a name fails with EOPNOTSUPP, as on a
// file system that has none; the filter stays for the programs it runs. Ends the child with 125
// when the filter cannot be installed.
inline void refuse_anonymous_files() {
    constexpr unsigned tmpfile_bit = O_TMPFILE & ~O_DIRECTORY;
    constexpr unsigned flags_low_word =
        offsetof(seccomp_data, args[2]) + (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? 4 : 0);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, audit_arch, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags_low_word),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, tmpfile_bit, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
    };
    sock_fprog fprog{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    if (audit_arch == 0 || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &fprog) != 0)
        ::_exit(125);
}

// What to run in the child before exec for `mode`.
inline void prepare_temp_mode(temp_mode mode) {
    if (mode == temp_mode::named) refuse_anonymous_files();
}

// The size of the temporary output that process `pid` has open in `dir` (a path without links,
// as /proc shows it), with a name or without; nothing when it has none open there.
inline std::optional<std::uintmax_t> open_temp_size(pid_t pid, const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : fs::directory_iterator(fds, ec)) {
        const fs::path target = fs::read_symlink(entry.path(), ec);
        if (ec || target.parent_path() != dir) continue;
        const std::string name = target.filename().string();
        // A file without a name shows as "#INODE (deleted)".
        if (name.rfind("#", 0) != 0 && name.rfind(temp_name_prefix, 0) != 0) continue;
        struct stat st {};
        if (::stat(entry.path().c_str(), &st) == 0) return static_cast<std::uintmax_t>(st.st_size);
    }
    return std::nullopt;
}

}  // namespace test
