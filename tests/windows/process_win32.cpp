#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <algorithm>
#include <cstdlib>

#include "../process.hpp"
#include "vokpak/file_names.hpp"

namespace test {

using vokpak::narrow;
using vokpak::widen;

std::wstring command_line(const std::vector<std::string>& argv) {
    std::wstring line;
    for (const std::string& a : argv) {
        if (!line.empty()) line += L' ';
        const std::wstring w = widen(a);
        if (!w.empty() && w.find_first_of(L" \t\"") == std::wstring::npos) {
            line += w;
            continue;
        }
        line += L'"';
        std::size_t backslashes = 0;
        for (wchar_t c : w) {
            if (c == L'\\') {
                ++backslashes;
                continue;
            }
            // Backslashes before a quote are doubled, and the quote itself escaped.
            line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
            backslashes = 0;
            line += c;
        }
        line.append(2 * backslashes, L'\\');  // before the closing quote
        line += L'"';
    }
    return line;
}

namespace {

HANDLE inheritable_file(const std::string& path, bool append = false) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return ::CreateFileW(widen(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                         append ? OPEN_ALWAYS : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE inheritable_input(const std::string& path) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return ::CreateFileW(path.empty() ? L"NUL" : widen(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

// A pipe whose end `child_end` (0 the reading end, 1 the writing end) a child inherits; the
// other end, the test's, is inherited by none.
bool make_pipe(HANDLE ends[2], int child_end) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    if (!::CreatePipe(&ends[0], &ends[1], &sa, 0)) return false;
    return ::SetHandleInformation(ends[1 - child_end], HANDLE_FLAG_INHERIT, 0) != 0;
}

// The inherited environment with `extra` added, as CreateProcessW takes it.
std::wstring environment_with(const std::vector<std::string>& extra) {
    std::wstring block;
    wchar_t* inherited = ::GetEnvironmentStringsW();
    for (const wchar_t* p = inherited; *p; p += std::wcslen(p) + 1) block.append(p).push_back(0);
    ::FreeEnvironmentStringsW(inherited);
    for (const std::string& e : extra) block.append(widen(e)).push_back(0);
    block.push_back(0);
    return block;
}

}  // namespace

process::process(const launch_options& options) {
    out_path_ = options.stdout_path.empty() ? capture_ / "stdout" : options.stdout_path;
    captured_out_ = options.stdout_path.empty() && !options.stdout_pipe;
    captured_err_ = options.stderr_handle == nullptr;
    HANDLE in_pipe[2] = {}, out_pipe[2] = {};
    if ((options.stdin_pipe && !make_pipe(in_pipe, 0)) ||
        (options.stdout_pipe && !make_pipe(out_pipe, 1)))
        std::abort();
    const HANDLE out =
        options.stdout_pipe ? out_pipe[1] : inheritable_file(out_path_, options.append);
    const HANDLE err = captured_err_ ? inheritable_file(capture_ / "stderr") : INVALID_HANDLE_VALUE;
    const HANDLE in = options.stdin_pipe ? in_pipe[0] : inheritable_input(options.stdin_path);
    if (out == INVALID_HANDLE_VALUE || (captured_err_ && err == INVALID_HANDLE_VALUE) ||
        (!options.stdin_path.empty() && in == INVALID_HANDLE_VALUE))
        std::abort();
    if (options.stdin_pipe) input_ = reinterpret_cast<std::intptr_t>(in_pipe[1]);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = captured_err_ ? err : static_cast<HANDLE>(options.stderr_handle);
    PROCESS_INFORMATION pi{};
    // The program's absolute path: the test's own working directory, not the child's, is the
    // one its relative name was given against.
    const std::wstring program = fs::absolute(fs::path(widen(options.argv.at(0)))).wstring();
    std::wstring line = command_line(options.argv);
    std::wstring env = environment_with(options.env);
    const std::wstring cwd = options.cwd.wstring();
    const DWORD flags =
        CREATE_UNICODE_ENVIRONMENT | (options.own_process_group ? CREATE_NEW_PROCESS_GROUP : 0);
    // Under wine a start now and then fails for want of the emulator's own resources when many
    // run at once; a test is about the tool, not that, so the start is tried a few times.
    BOOL ok = FALSE;
    for (int attempt = 0; attempt < 5 && !ok; ++attempt) {
        if (attempt > 0) ::Sleep(100 * attempt);
        ok = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, flags,
                              env.data(), cwd.empty() ? nullptr : cwd.c_str(), &si, &pi);
        start_error_ = ok ? 0 : ::GetLastError();
    }
    ::CloseHandle(out);
    if (captured_err_) ::CloseHandle(err);
    if (in != INVALID_HANDLE_VALUE) ::CloseHandle(in);
    if (options.stdout_pipe) start_reading(reinterpret_cast<std::intptr_t>(out_pipe[0]));
    if (!ok) return;
    ::CloseHandle(pi.hThread);
    handle_ = pi.hProcess;
    pid_ = pi.dwProcessId;
}

process::~process() {
    close_input();
    if (handle_) {
        ::TerminateProcess(handle_, 0xDEAD);
        ::WaitForSingleObject(handle_, INFINITE);
        ::CloseHandle(handle_);
    }
    finish_reading();
}

void process::start_reading(std::intptr_t read_end) {
    piped_ = std::make_unique<piped_output>();
    reader_ = std::thread([h = reinterpret_cast<HANDLE>(read_end), &out = *piped_] {
        char buf[65536];
        for (DWORD n = 0; ::ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0;) out.add(buf, n);
        ::CloseHandle(h);
        out.end();
    });
}

bool process::feed(const std::string& data, const std::vector<std::size_t>& pieces) {
    const HANDLE h = reinterpret_cast<HANDLE>(input_);
    std::size_t at = 0;
    for (std::size_t i = 0; at < data.size(); ++i) {
        std::size_t n = data.size() - at;
        if (!pieces.empty()) {
            n = std::min(n, pieces[i % pieces.size()]);
            // The writing end of an anonymous pipe cannot tell what is still unread: a pause
            // gives the child time to take the piece before. A read that gets two pieces still
            // tests the run, only less sharply.
            if (i > 0) ::Sleep(5);
        }
        for (const std::size_t end = at + n; at < end;) {
            DWORD w = 0;
            if (!::WriteFile(h, data.data() + at, static_cast<DWORD>(end - at), &w, nullptr) ||
                w == 0)
                return false;
            at += w;
        }
    }
    return true;
}

void process::close_input() {
    if (input_ == -1) return;
    ::CloseHandle(reinterpret_cast<HANDLE>(input_));
    input_ = -1;
}

bool process::send_ctrl_break() const {
    return ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pid_) != 0;
}

bool process::terminate(std::uint32_t code) const {
    return handle_ && ::TerminateProcess(handle_, code);
}

run_result process::wait(std::chrono::milliseconds limit) {
    run_result r;
    close_input();
    if (handle_) {
        // The counters are read while the child runs too, for systems that keep none for a
        // process that has ended.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        auto sample = [&] {
            PROCESS_MEMORY_COUNTERS counters{};
            counters.cb = sizeof counters;
            if (!::K32GetProcessMemoryInfo(handle_, &counters, sizeof counters)) return;
            peak_working_set_ = std::max<std::uint64_t>(
                {peak_working_set_, counters.PeakWorkingSetSize, counters.WorkingSetSize});
            peak_private_ = std::max<std::uint64_t>(
                {peak_private_, counters.PeakPagefileUsage, counters.PagefileUsage});
        };
        while (::WaitForSingleObject(handle_, 20) == WAIT_TIMEOUT) {
            sample();
            if (std::chrono::steady_clock::now() > deadline) {
                ::TerminateProcess(handle_, 0xDEAD);
                ::WaitForSingleObject(handle_, INFINITE);
            }
        }
        sample();
        DWORD code = 0;
        ::GetExitCodeProcess(handle_, &code);
        r.status = static_cast<int>(code);
        ::CloseHandle(handle_);
        handle_ = nullptr;
    } else {
        r.status = 127;  // it could not be started
    }
    finish_reading();
    if (piped_) r.out = output();
    if (captured_out_) r.out = read_text(out_path_);
    if (captured_err_) r.err = read_text(capture_ / "stderr");
    if (start_error_)
        r.err += "the process could not be started: error " + std::to_string(start_error_) + "\n";
    return r;
}

namespace {

std::string as_text(std::string s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

}  // namespace

run_result run(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
               const std::string& stdout_to) {
    launch_options o;
    o.argv = argv;
    o.cwd = cwd;
    o.stdout_path = stdout_to;
    run_result r = process(o).wait();
    r.out = as_text(std::move(r.out));
    r.err = as_text(std::move(r.err));
    return r;
}

}  // namespace test
