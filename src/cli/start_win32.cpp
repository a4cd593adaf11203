#include "start_win32.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>

#include "platform/platform.hpp"
#include "platform/win32_text.hpp"

namespace vokpak::cli {

namespace {

bool before(const std::wstring& a, const std::wstring& b) {
    const int folded = ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                              static_cast<int>(b.size()), TRUE);
    if (folded != CSTR_EQUAL) return folded == CSTR_LESS_THAN;
    return a < b;
}

// The names that `pattern` matches, in the order expand_arguments() gives.
std::vector<std::wstring> matches(const std::string& pattern) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE h = ::FindFirstFileExW(platform::system_path(pattern).c_str(), FindExInfoBasic,
                                        &found, FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    std::sort(names.begin(), names.end(), before);
    return names;
}

}  // namespace

std::vector<std::string> expand_arguments(const std::vector<std::wstring>& arguments) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = platform::narrow(arguments[i]);
        const std::size_t base = platform::last_component(argument);
        if (i == 0 || argument.find_first_of("*?", base) == std::string::npos) {
            out.push_back(std::move(argument));
            continue;
        }
        const std::vector<std::wstring> names = matches(argument);
        if (names.empty()) out.push_back(argument);
        for (const std::wstring& name : names)
            out.push_back(argument.substr(0, base) + platform::narrow(name));
    }
    return out;
}

int start(int argc, const wchar_t* const argv[], int (*command)(int, const char* const[])) {
    const std::vector<std::string> arguments =
        expand_arguments(std::vector<std::wstring>(argv, argv + argc));
    std::vector<const char*> pointers;
    for (const std::string& a : arguments) pointers.push_back(a.c_str());
    pointers.push_back(nullptr);
    return command(static_cast<int>(arguments.size()), pointers.data());
}

}  // namespace vokpak::cli
