/*
 * Gives the tests their Windows file helpers: names converted between UTF-8 and wide paths, fresh
 * scratch directories, sorted directory listings and symbolic links.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "../support.hpp"
#include "vokpak/file_names.hpp"

namespace test {

fs::path path_of(std::string_view name) {
    return fs::path(vokpak::widen(name));
}

std::string utf8_of(const fs::path& path) {
    return vokpak::narrow(path.wstring());
}

fs::path make_scratch_directory() {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // The process id and tick count are mixed in so that test processes running at once still
    // differ should random_device repeat itself.
    std::mt19937 rng(std::random_device{}() ^ ::GetCurrentProcessId() ^ ::GetTickCount());
    const fs::path parent = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "vokpak-test-";
        // sizeof counts the terminating zero: 37 - 1 leaves indices 0 to 35.
        for (int i = 0; i < 6; ++i) name += alphabet[rng() % (sizeof alphabet - 1)];
        const fs::path p = parent / name;
        // Creating fails on an existing name, so success alone claims the directory, with no
        // separate check to race.
        if (::CreateDirectoryW(p.c_str(), nullptr)) return p;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    std::abort();
}

// Listed by the system's own calls, which take a \\?\ path as it is.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    WIN32_FIND_DATAW found{};
    const HANDLE h = ::FindFirstFileW((dir.wstring() + L"\\*").c_str(), &found);
    // A directory that cannot be listed gives the same empty result as an empty one.
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") out.push_back(vokpak::narrow(name));
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    // Byte order, capitals first: "A.obj" precedes "b.obj".
    std::sort(out.begin(), out.end());
    return out;
}

void make_symlink(const fs::path& target, const fs::path& link) {
    constexpr DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    const bool made = ::CreateSymbolicLinkW(link.c_str(), target.c_str(), unprivileged);
    // Read at once, before the file checks below can overwrite it.
    const DWORD error = ::GetLastError();
    // Wine reports success and makes nothing; Windows needs a privilege or developer mode.
    std::error_code ec;
    // symlink_status looks at the link itself, so one whose target is missing still counts as
    // made.
    if (!made || !fs::exists(fs::symlink_status(link, ec)))
        GTEST_SKIP() << "no symbolic link can be made here (error " << (made ? 0 : error) << ")";
}

}  // namespace test
