#include "support_win32.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>
#include <cstdlib>

#include <random>

namespace test {

std::filesystem::path make_scratch_directory() {
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::mt19937 rng(std::random_device{}() ^ ::GetCurrentProcessId() ^ ::GetTickCount());
    const std::filesystem::path parent = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "vokpak-test-";
        for (int i = 0; i < 6; ++i) name += alphabet[rng() % (sizeof alphabet - 1)];
        const std::filesystem::path p = parent / name;
        if (::CreateDirectoryW(p.c_str(), nullptr)) return p;
        if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    std::abort();
}

void make_symlink(const std::filesystem::path& target, const std::filesystem::path& link) {
    constexpr DWORD unprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    const bool made = ::CreateSymbolicLinkW(link.c_str(), target.c_str(), unprivileged);
    const DWORD error = ::GetLastError();
    // Wine reports success and makes nothing; Windows needs a privilege or developer mode.
    std::error_code ec;
    if (!made || !std::filesystem::exists(std::filesystem::symlink_status(link, ec)))
        GTEST_SKIP() << "no symbolic link can be made here (error " << (made ? 0 : error) << ")";
}

}  // namespace test
