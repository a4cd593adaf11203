#include "start_win32.hpp"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <string_view>

#include "vokpak/file_names.hpp"

namespace vokpak::cli {

namespace {

bool before(const std::wstring& a, const std::wstring& b) {
    const int folded = ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                              static_cast<int>(b.size()), TRUE);
    if (folded != CSTR_EQUAL) return folded == CSTR_LESS_THAN;
    return a < b;
}

bool same_ignoring_case(wchar_t a, wchar_t b) {
    return a == b || ::CompareStringOrdinal(&a, 1, &b, 1, TRUE) == CSTR_EQUAL;
}

// The names that `pattern` matches, in the order expand_arguments() gives. The system's search
// also matches a name by its short alias ("a.objx" by "A~1.OBJ" for "*.obj"), which the user
// does not see; of what it finds, only the names whose long name matches are kept.
std::vector<std::wstring> matches(const std::string& pattern) {
    std::vector<std::wstring> names;
    const std::string_view last = std::string_view(pattern).substr(last_component(pattern));
    const std::wstring wide_last = widen(std::string(last));
    WIN32_FIND_DATAW found{};
    const HANDLE h = ::FindFirstFileExW(system_path(pattern).c_str(), FindExInfoBasic, &found,
                                        FindExSearchNameMatch, nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L".." && long_name_matches(wide_last, name))
            names.push_back(name);
    } while (::FindNextFileW(h, &found));
    ::FindClose(h);
    std::sort(names.begin(), names.end(), before);
    return names;
}

}  // namespace

namespace {

// A pattern's characters as the system reads them: a '?' may match nothing before a '.' or the
// end (dos_qm), a '*' before a '.' stops short of the last '.' (dos_star), and a '.' before a
// '*', a '?' or the end also matches the end of the name (dos_dot).
enum kind { literal, any_run, dos_star, dos_qm, dos_dot };
struct token {
    kind k;
    wchar_t c;
};

std::vector<token> tokens_of(std::wstring_view pattern) {
    std::vector<token> tokens;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const wchar_t c = pattern[i];
        const bool end = i + 1 == pattern.size();
        const wchar_t next = end ? L'\0' : pattern[i + 1];
        if (c == L'?') {
            tokens.push_back({dos_qm, c});
        } else if (c == L'*') {
            tokens.push_back({next == L'.' ? dos_star : any_run, c});
        } else if (c == L'.' && (end || next == L'?' || next == L'*')) {
            tokens.push_back({dos_dot, c});
        } else {
            tokens.push_back({literal, c});
        }
    }
    return tokens;
}

}  // namespace

bool long_name_matches(std::wstring_view pattern, std::wstring_view name) {
    const std::vector<token> tokens = tokens_of(pattern);
    const std::size_t n = name.size();
    const std::size_t last_dot = name.rfind(L'.');
    // matched[i * (n + 1) + j]: tokens i.. match the name from character j on.
    std::vector<char> matched((tokens.size() + 1) * (n + 1), 0);
    const auto at = [&](std::size_t i, std::size_t j) -> char& { return matched[i * (n + 1) + j]; };
    at(tokens.size(), n) = 1;
    for (std::size_t i = tokens.size(); i-- > 0;) {
        for (std::size_t j = n + 1; j-- > 0;) {
            const bool more = j < n;
            const token t = tokens[i];
            bool m = false;
            switch (t.k) {
                case literal:
                    m = more && same_ignoring_case(t.c, name[j]) && at(i + 1, j + 1);
                    break;
                case any_run:
                    m = at(i + 1, j) || (more && at(i, j + 1));
                    break;
                case dos_star:
                    m = at(i + 1, j) || (more && j != last_dot && at(i, j + 1));
                    break;
                case dos_qm:
                    m = more && name[j] != L'.' ? at(i + 1, j + 1) : at(i + 1, j);
                    break;
                case dos_dot:
                    m = more ? name[j] == L'.' && at(i + 1, j + 1) : at(i + 1, j);
                    break;
            }
            at(i, j) = m;
        }
    }
    return at(0, 0);
}

std::vector<std::string> expand_arguments(const std::vector<std::wstring>& arguments) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = narrow(arguments[i]);
        const std::size_t base = last_component(argument);
        if (i == 0 || argument.find_first_of("*?", base) == std::string::npos) {
            out.push_back(std::move(argument));
            continue;
        }
        const std::vector<std::wstring> names = matches(argument);
        if (names.empty()) out.push_back(argument);
        for (const std::wstring& name : names)
            out.push_back(argument.substr(0, base) + narrow(name));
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
