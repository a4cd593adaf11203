// The platform layer on Windows: wide-character file calls under UTF-8 names, handles opened in
// binary (there is no other mode at this level), and the temporary output file marked to vanish
// with its last handle until the moment it is renamed, by that handle, to the output name.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/platform.hpp"
#include "platform/private_name.hpp"
#include "platform/win32_text.hpp"

namespace vokpak::platform {

std::wstring widen(std::string_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
    return out;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
    return out;
}

namespace {

// Whether `path` is whole UTF-8. A name that is not would come out of widen() with U+FFFD in
// place of each bad byte, so that two different names could reach one file: such a name is
// refused instead, with the system's error for text that has no wide form; one holding a NUL,
// which would name the file before it, as no file's name.
error check_utf8(std::string_view path) noexcept {
    if (path.empty()) return 0;
    if (holds_nul(path)) return ERROR_INVALID_NAME;
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(),
                                        static_cast<int>(path.size()), nullptr, 0);
    return n > 0 ? 0 : ERROR_NO_UNICODE_TRANSLATION;
}

// The full form of `path` as the system makes it, the current directory of a relative one
// joined and "." and ".." resolved; empty where the system cannot make it.
std::wstring full_path(const std::wstring& path) {
    const DWORD need = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0) return {};
    std::wstring full(need, L'\0');
    const DWORD got = ::GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return {};
    full.resize(got);
    return full;
}

}  // namespace

std::wstring system_path(std::string_view path) {
    std::wstring w = widen(path);
    if (w.rfind(L"\\\\?\\", 0) == 0 || w.rfind(L"\\\\.\\", 0) == 0) return w;
    // The limit counts the whole path, the current directory of a relative one included, and
    // directories may take 12 characters fewer than files.
    constexpr std::size_t old_limit = MAX_PATH - 12;
    const std::wstring full = full_path(w);
    if (full.size() < old_limit) return w;
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string error_text(error e) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(e), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n > 0 ? narrow(std::wstring_view(buffer, n)) : std::string();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    // Systems without a text for the engine's own "is a directory" code (wine among them).
    if (text.empty() && e == error_is_directory()) text = "Is a directory";
    // A code beyond the 16 bits of a Win32 error (an HRESULT, or a negative number) is shown
    // in hex, as such codes are written, after the system's text where it has one.
    const auto code = static_cast<std::uint32_t>(e);
    if (code > 0xFFFF) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
        return text.empty() ? "system error " + std::string(hex) : text + " (" + hex + ")";
    }
    if (text.empty()) text = "system error " + std::to_string(code);
    return text;
}

error error_is_directory() noexcept {
    return 336;  // ERROR_DIRECTORY_NOT_SUPPORTED, which the cross headers lack
}
error error_exists() noexcept {
    return ERROR_FILE_EXISTS;
}
error error_retry() noexcept {
    return ERROR_RETRY;
}
error error_no_memory() noexcept {
    return ERROR_NOT_ENOUGH_MEMORY;
}
error error_not_open() noexcept {
    return ERROR_INVALID_HANDLE;
}

std::size_t last_component(std::string_view path) noexcept {
    // A drive prefix ("C:level1.obj" names level1.obj in drive C's current directory).
    std::size_t start = 0;
    if (path.size() >= 2 && path[1] == ':' &&
        ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')))
        start = 2;
    const auto separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? start : std::max(start, separator + 1);
}

std::filesystem::path native_path(const std::string& path) {
    if (holds_nul(path)) return {};  // a stream opens no file under an empty name
    return std::filesystem::path(system_path(path));
}

void create_or_truncate(const std::string& path) noexcept {
    if (holds_nul(path)) return;
    try {
        const HANDLE h = ::CreateFileW(system_path(path).c_str(), GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    } catch (...) {
        // Out of memory for the name: the file stream that opens it next reports the failure.
    }
}

namespace {

HANDLE handle_of(const file& f) noexcept {
    return reinterpret_cast<HANDLE>(f.native);
}

// The largest piece that one ReadFile or WriteFile call takes.
constexpr std::size_t max_transfer = std::size_t{1} << 30;

// The identity of what a handle refers to. Pipes and devices have none that a file could share:
// theirs never matches a file's.
file_id id_of(HANDLE h, const BY_HANDLE_FILE_INFORMATION& info) {
    if (::GetFileType(h) != FILE_TYPE_DISK)
        return {~std::uint64_t{0}, reinterpret_cast<std::uintptr_t>(h)};
    return {info.dwVolumeSerialNumber,
            (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool set_delete_on_close(HANDLE h, bool on) noexcept {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = on ? TRUE : FALSE;
    return ::SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) !=
           0;
}

}  // namespace

file::~file() {
    close();
}

bool file::is_open() const noexcept {
    return handle_of(*this) != INVALID_HANDLE_VALUE;
}

error file::close() noexcept {
    if (!is_open()) return 0;
    const HANDLE h = handle_of(*this);
    native = reinterpret_cast<std::intptr_t>(INVALID_HANDLE_VALUE);
    if (borrowed) {
        borrowed = false;
        return 0;
    }
    return ::CloseHandle(h) ? 0 : static_cast<error>(::GetLastError());
}

error file::check_late_error() noexcept {
    return 0;  // Windows reports no late write error at a close
}

std::int64_t file::read_full(std::uint8_t* buffer, std::size_t want, error& e) noexcept {
    std::size_t got = 0;
    while (got < want) {
        DWORD n = 0;
        const auto piece = static_cast<DWORD>(std::min(want - got, max_transfer));
        if (!::ReadFile(handle_of(*this), buffer + got, piece, &n, nullptr)) {
            const DWORD last = ::GetLastError();
            // The writing end of a pipe closed: the input ended.
            if (last == ERROR_BROKEN_PIPE || last == ERROR_HANDLE_EOF) break;
            e = static_cast<error>(last);
            return -1;
        }
        if (n == 0) break;
        got += n;
    }
    return static_cast<std::int64_t>(got);
}

std::int64_t file::read_some(std::uint8_t* buffer, std::size_t want, error& e) noexcept {
    DWORD n = 0;
    const auto piece = static_cast<DWORD>(std::min(want, max_transfer));
    if (::ReadFile(handle_of(*this), buffer, piece, &n, nullptr)) return n;
    const DWORD last = ::GetLastError();
    if (last == ERROR_BROKEN_PIPE || last == ERROR_HANDLE_EOF) return 0;  // the input ended
    e = static_cast<error>(last);
    return -1;
}

error file::write_full(const std::uint8_t* buffer, std::size_t size) noexcept {
    while (size > 0) {
        DWORD n = 0;
        const auto piece = static_cast<DWORD>(std::min(size, max_transfer));
        if (!::WriteFile(handle_of(*this), buffer, piece, &n, nullptr))
            return static_cast<error>(::GetLastError());
        if (n == 0) return ERROR_WRITE_FAULT;
        buffer += n;
        size -= n;
    }
    return 0;
}

error file::sync() noexcept {
    return ::FlushFileBuffers(handle_of(*this)) ? 0 : static_cast<error>(::GetLastError());
}

namespace {

// What the open file `h` is; a regular file's size counts from `offset` on.
error describe_file(HANDLE h, std::uint64_t offset, input_info& info) {
    BY_HANDLE_FILE_INFORMATION fi{};
    if (::GetFileType(h) != FILE_TYPE_DISK) {
        info.regular = false;
        info.size = 0;
        info.id = id_of(h, fi);
        return 0;
    }
    if (!::GetFileInformationByHandle(h, &fi)) return static_cast<error>(::GetLastError());
    if (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return error_is_directory();
    const std::uint64_t size = (std::uint64_t{fi.nFileSizeHigh} << 32) | fi.nFileSizeLow;
    info.regular = true;
    info.size = size > offset ? size - offset : 0;
    info.id = id_of(h, fi);
    return 0;
}

// The process's standard handle `which`, borrowed by `f`.
error borrow_standard(DWORD which, file& f) {
    const HANDLE h = ::GetStdHandle(which);
    if (h == INVALID_HANDLE_VALUE) return static_cast<error>(::GetLastError());
    if (h == nullptr) return ERROR_INVALID_HANDLE;  // the process has none
    f.native = reinterpret_cast<std::intptr_t>(h);
    f.borrowed = true;
    return 0;
}

}  // namespace

error open_input(const std::string& path, file& f, input_info& info) {
    if (error e = check_utf8(path)) return e;
    // Backup semantics let a directory open too, so that it is named as one.
    const HANDLE h = ::CreateFileW(system_path(path).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) return static_cast<error>(::GetLastError());
    f.native = reinterpret_cast<std::intptr_t>(h);
    return describe_file(h, 0, info);
}

// The handles are used as they are, below the C runtime and its text mode: the bytes pass
// unchanged.
error open_standard_input(file& f, input_info& info) {
    if (error e = borrow_standard(STD_INPUT_HANDLE, f)) return e;
    const HANDLE h = handle_of(f);
    // Where a regular file is read from.
    LARGE_INTEGER none{}, offset{};
    if (::GetFileType(h) != FILE_TYPE_DISK || !::SetFilePointerEx(h, none, &offset, FILE_CURRENT))
        offset.QuadPart = 0;
    return describe_file(h, static_cast<std::uint64_t>(offset.QuadPart), info);
}

error open_standard_output(file& f, input_info& info) {
    if (error e = borrow_standard(STD_OUTPUT_HANDLE, f)) return e;
    return describe_file(handle_of(f), 0, info);
}

namespace {

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

}  // namespace

output_place::~output_place() {
    if (directory_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(directory_));
}

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
               return lower(x) == lower(y);
           });
}

// Whether `name`, one component of a path, names a device in every directory (CON, NUL, COM1,
// and so on, whatever follows a dot) rather than a file.
bool is_device_name(std::string_view name) {
    name = name.substr(0, name.find('.'));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (equal_ignoring_case(name, device)) return true;
    if (name.size() == 4 && (equal_ignoring_case(name.substr(0, 3), "COM") ||
                             equal_ignoring_case(name.substr(0, 3), "LPT")))
        return name[3] >= '0' && name[3] <= '9';
    // COM and LPT with a superscript digit, ¹ ² ³ in UTF-8.
    if (name.size() == 5 && (equal_ignoring_case(name.substr(0, 3), "COM") ||
                             equal_ignoring_case(name.substr(0, 3), "LPT")))
        return name[3] == '\xC2' && (name[4] == '\xB9' || name[4] == '\xB2' || name[4] == '\xB3');
    return false;
}

// A last component that the system can never give a file: a device's name, or one with a
// stream suffix ("r.obj:s", a stream of the file r.obj), which would change that file.
error check_file_name(std::string_view name) {
    if (name.find(':') != std::string_view::npos || is_device_name(name)) return ERROR_INVALID_NAME;
    return 0;
}

}  // namespace

// The directory is held open without leave to delete it, which keeps it from being renamed or
// moved until the run ends, so that every later name in it means the same place. name_ holds the
// output's whole name as given, and a temporary file's name_ its own beside it: the system's
// call for the name of a directory handle does not give every long name back.
error output_place::open(const std::string& output_path) {
    if (output_path.empty()) return ERROR_PATH_NOT_FOUND;  // as CreateFileW says of ""
    if (error e = check_utf8(output_path)) return e;
    const std::size_t base = last_component(output_path);
    if (error e = check_file_name(std::string_view(output_path).substr(base))) return e;
    std::string directory = output_path.substr(0, base);
    if (directory.empty() || directory.back() == ':' ||
        (is_separator(directory.back()) && directory.rfind("\\\\?\\", 0) != 0))
        directory += '.';
    name_ = output_path;
    if (base == name_.size()) name_ += '.';  // a name that ends in a separator is the directory
    // Leave to traverse it, unlike leave to read its attributes alone, takes part in the
    // system's sharing checks, so that a rename, which must open it for deletion, is refused.
    // A directory that the caller may use but not open for traversing is held with leave to
    // read its attributes only, which does not keep it from being renamed.
    const std::wstring directory_path = system_path(directory);
    HANDLE dir = ::CreateFileW(directory_path.c_str(), FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        dir = ::CreateFileW(directory_path.c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        const DWORD last = ::GetLastError();
        // The directory part names nothing: it is the path that is missing.
        return static_cast<error>(last == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : last);
    }
    directory_ = reinterpret_cast<std::intptr_t>(dir);
    BY_HANDLE_FILE_INFORMATION di{};
    if (::GetFileInformationByHandle(dir, &di) && !(di.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return ERROR_DIRECTORY;
    return look();
}

error output_place::look() {
    held_ = held_kind::nothing;
    held_regular_ = false;
    reached_ = false;
    refusal_ = ERROR_INVALID_NAME;  // no file can be made under the name of a device
    const std::wstring path = system_path(name_);
    // What the name holds, and whether it is itself a regular file rather than a link to one.
    // Only a name that is not there is nothing.
    WIN32_FILE_ATTRIBUTE_DATA own{};
    const bool listed = ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &own);
    if (!listed && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        return static_cast<error>(::GetLastError());
    held_regular_ =
        listed && !(own.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY |
                                            FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
    mode_ = listed ? own.dwFileAttributes : 0;
    own_id_ = {};
    const HANDLE h = ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // A link that leads nowhere is held all the same, as a name that is taken; a file that
        // cannot be opened even to read its attributes is no file the input could be.
        held_ = !listed                                             ? held_kind::nothing
                : (own.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? held_kind::directory
                                                                    : held_kind::regular;
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION fi{};
    const bool disk = ::GetFileType(h) == FILE_TYPE_DISK;
    const bool known = disk && ::GetFileInformationByHandle(h, &fi);
    const error e = disk && !known ? static_cast<error>(::GetLastError()) : 0;
    held_ = !disk                                              ? held_kind::unusable
            : (fi.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? held_kind::directory
                                                               : held_kind::regular;
    id_ = id_of(h, fi);
    own_id_ = id_;
    reached_ = true;
    ::CloseHandle(h);
    return e;
}

error output_place::look_again(bool& changed) {
    const held_kind kind = held_;
    const file_id own = own_id_;
    const std::uint32_t mode = mode_;
    const error e = look();
    changed = held_ != kind || (held_ != held_kind::nothing && (own_id_ != own || mode_ != mode));
    return e;
}

// A read-only file is one that no program may replace or empty, this one included.
error output_place::may_replace() const noexcept {
    if (held_ == held_kind::unusable) return refusal_;
    return held_regular_ && (mode_ & FILE_ATTRIBUTE_READONLY) ? ERROR_ACCESS_DENIED : 0;
}

error output_place::may_write_into() const noexcept {
    return may_replace();
}

error output_place::open_to_append(file& f) {
    const bool make = held_ == held_kind::nothing;
    const HANDLE h =
        ::CreateFileW(system_path(name_).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      make ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD last = ::GetLastError();
        return last == ERROR_FILE_EXISTS || last == ERROR_ALREADY_EXISTS ? error_exists()
                                                                         : static_cast<error>(last);
    }
    f.native = reinterpret_cast<std::intptr_t>(h);
    if (make) return 0;
    // The file opened must be the one the name reached when it was judged, and on a disk.
    BY_HANDLE_FILE_INFORMATION fi{};
    if (::GetFileType(h) != FILE_TYPE_DISK) return ERROR_INVALID_NAME;
    if (!::GetFileInformationByHandle(h, &fi)) return static_cast<error>(::GetLastError());
    if (!reached_ || id_of(h, fi) != id_) return error_retry();
    return 0;
}

error output_place::open_stream(file&) {
    return ERROR_NOT_SUPPORTED;  // no name here holds a stream that is written into
}

error output_place::create(temporary& t) {
    t.directory_ = directory_;
    // Beside the output, in the directory part of its name as given.
    const std::string beside = name_.substr(0, last_component(name_));
    const auto seed = std::random_device{}() ^ ::GetCurrentProcessId() ^
                      static_cast<unsigned>(::GetTickCount64());
    HANDLE h = INVALID_HANDLE_VALUE;
    std::string short_name, path;
    const error e = with_private_name(seed, short_name, [&](const std::string& name) -> error {
        path = beside + name;  // made before the file, so that nothing after it can fail
        // Others may delete it (the console handler of this process does), nobody may open it.
        h = ::CreateFileW(system_path(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return 0;
        const DWORD last = ::GetLastError();
        return last == ERROR_FILE_EXISTS || last == ERROR_ALREADY_EXISTS ? error_exists()
                                                                         : static_cast<error>(last);
    });
    if (e) return e;
    t.data.native = reinterpret_cast<std::intptr_t>(h);
    t.name_ = std::move(path);
    t.named_ = true;
    // Until it takes the output name, the file goes with its last handle: when the run closes it
    // after a failure, and when the process ends in any way, killed outright included.
    if (!set_delete_on_close(h, true)) return static_cast<error>(::GetLastError());
    return 0;
}

error output_place::finish(temporary& t) {
    // Windows reports no late write error at a close.
    BY_HANDLE_FILE_INFORMATION fi{};
    const HANDLE h = handle_of(t.data);
    if (!::GetFileInformationByHandle(h, &fi)) return static_cast<error>(::GetLastError());
    t.id_ = id_of(h, fi);
    return 0;
}

error output_place::adopt(temporary&) {
    return 0;  // Windows has no permission bits to give
}

namespace {

// The name that the system's rename by handle takes for `path`: its full form in the object
// manager's namespace (\??\C:\dir\name), which every layer passes through unchanged.
std::wstring object_path(const std::string& path) {
    const std::wstring w = system_path(path);
    const std::wstring full = full_path(w);
    if (full.empty()) return w;
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0)
        return L"\\??\\" + full.substr(4);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\??\\UNC\\" + full.substr(2);
    return L"\\??\\" + full;
}

// Renames the open file `h` to `to`, over a file there only when `replace`.
bool rename_by_handle(HANDLE h, const std::wstring& to, bool replace) {
    const std::size_t name_bytes = to.size() * sizeof(wchar_t);
    const std::size_t size = sizeof(FILE_RENAME_INFO) + name_bytes;
    std::vector<std::uint64_t> buffer((size + 7) / 8, 0);  // aligned for the structure
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = replace ? TRUE : FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(name_bytes);
    std::copy(to.begin(), to.end(), info->FileName);
    return ::SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(size)) != 0;
}

// The file is marked to go with its handle until the moment it takes the output name: clearing
// that mark and the rename by handle are the two calls between which a process ended outright
// leaves it behind. A rename that fails marks it again, so that it goes with its handle
// whatever its directory is called by then.
error place_by_handle(HANDLE h, const std::wstring& to, bool replace) {
    if (!set_delete_on_close(h, false)) return static_cast<error>(::GetLastError());
    if (rename_by_handle(h, to, replace)) return 0;
    const DWORD last = ::GetLastError();
    set_delete_on_close(h, true);
    if (!replace && (last == ERROR_ALREADY_EXISTS || last == ERROR_FILE_EXISTS))
        return error_exists();
    return static_cast<error>(last);
}

}  // namespace

error output_place::place_new(temporary& t) {
    const error e = place_by_handle(handle_of(t.data), object_path(name_), false);
    if (e == 0) t.named_ = false;
    return e;
}

error output_place::place_over(temporary& t) {
    const error e = place_by_handle(handle_of(t.data), object_path(name_), true);
    if (e == 0) t.named_ = false;
    return e;
}

void output_place::withdraw(const temporary& t) noexcept {
    try {
        const HANDLE h =
            ::CreateFileW(system_path(name_).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) return;
        BY_HANDLE_FILE_INFORMATION fi{};
        if (::GetFileInformationByHandle(h, &fi) && id_of(h, fi) == t.id_)
            set_delete_on_close(h, true);
        ::CloseHandle(h);
    } catch (...) {
        // No memory for the name: the output stays.
    }
}

void temporary::remove_now() const noexcept {
    if (!named_.exchange(false)) return;
    try {
        ::DeleteFileW(system_path(name_).c_str());
    } catch (...) {
        // No memory for the wide name: a file still marked to go with its handle goes anyway.
    }
}

}  // namespace vokpak::platform
