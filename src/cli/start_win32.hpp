// The start-up of both tools on Windows: the command line as the system holds it, in UTF-16,
// turned into the UTF-8 arguments that the commands take, wildcard patterns expanded into the
// names they match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vokpak::cli {

// Whether the long file name `name` matches the wildcard pattern `pattern` as the system
// matches names, case ignored: '*' stands for any run of characters and '?' for any one, with
// the rules kept from DOS, by which "*.*" matches every name, "*." the names without a '.',
// "a?.obj" also "a.obj", and a '*' before a '.' does not reach past the name's last '.'.
bool long_name_matches(std::wstring_view pattern, std::wstring_view name);

// The arguments, argument 0 (the program) as it is. Every later argument with a '*' or '?' in
// its last component is replaced by the names in its directory that match it, each with the
// argument's own directory part in front, sorted by name ignoring case (then by case, so that
// the order is the same on every file system); "." and ".." are left out. Only long names
// count: a file whose short alias matches the pattern and whose long name does not is no
// match. A pattern that matches nothing stays as it is.
std::vector<std::string> expand_arguments(const std::vector<std::wstring>& arguments);

// Runs `command` over the expanded arguments; returns its exit status.
int start(int argc, const wchar_t* const argv[], int (*command)(int, const char* const[]));

}  // namespace vokpak::cli
