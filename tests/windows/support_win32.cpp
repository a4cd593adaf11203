#include "support_win32.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdlib>
#include <random>
#include <stdexcept>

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
    if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), unprivileged))
        throw std::runtime_error("no symbolic link: error " + std::to_string(::GetLastError()));
}

}  // namespace test
