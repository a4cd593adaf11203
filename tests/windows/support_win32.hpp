// The parts of support.hpp that differ on Windows: scratch directories, the system's error texts
// and the tool run as a process. Implemented in support_win32.cpp and process_win32.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "vokpak/file_engine.hpp"

namespace test {

struct run_result;

// A new directory under the system's temporary directory.
std::filesystem::path make_scratch_directory();

// The system's texts, in its own language, for the errors that the tests provoke: a missing file
// (ERROR_FILE_NOT_FOUND), a missing directory on the way to it (ERROR_PATH_NOT_FOUND), and the
// engine's own error for a directory (ERROR_DIRECTORY_NOT_SUPPORTED).
inline constexpr int missing_file_error = 2;
inline constexpr int missing_path_error = 3;
inline constexpr int is_directory_error = 336;
inline const std::string missing_file_text = vokpak::system_error_text(2);
inline const std::string missing_path_text = vokpak::system_error_text(3);
inline const std::string is_directory_text = vokpak::system_error_text(336);

// Runs `argv` with its working directory `cwd`, standard output and error captured; standard
// output goes to `stdout_to` instead when one is named. The captured text is read as text: every
// CR LF becomes "\n".
run_result run(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
               const std::string& stdout_to = "");

// A symbolic link to a file; skips the test where none can be made.
void make_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace test
