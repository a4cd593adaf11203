// The start-up of both tools on Windows: the command line as the system holds it, in UTF-16,
// turned into the UTF-8 arguments that the commands take, wildcard patterns expanded into the
// names they match.
#pragma once

#include <string>
#include <vector>

namespace vokpak::cli {

// The arguments, argument 0 (the program) as it is. Every later argument with a '*' or '?' in
// its last component is replaced by the names in its directory that match it, each with the
// argument's own directory part in front, sorted by name ignoring case (then by case, so that
// the order is the same on every file system); "." and ".." are left out. A pattern that
// matches nothing stays as it is.
std::vector<std::string> expand_arguments(const std::vector<std::wstring>& arguments);

// Runs `command` over the expanded arguments; returns its exit status.
int start(int argc, const wchar_t* const argv[], int (*command)(int, const char* const[]));

}  // namespace vokpak::cli
