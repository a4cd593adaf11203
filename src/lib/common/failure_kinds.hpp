// Every failure the library reports, one row each: the one list from which file_status, errc and
// the C interface's vokpak_status take their meanings, with every text that each of them gives
// and the file the tools name with it. A new kind is a row here, its enumerators (with the values
// they keep for good, since programs built against an older library pass them) and the code
// that raises it; the error category, the failure texts, the C calls and the Python module ask
// this list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "vokpak/error.hpp"
#include "vokpak/vokpak.h"

namespace vokpak::detail {

// Where the tools' reason for a failure comes from.
enum class reason_from {
    words,   // the row's own words
    system,  // the system's text for the error code of the failed call
    memory,  // the system's text for memory running out
};

struct failure_kind {
    const char* name;                 // its enumerator's name, as file_status_name gives it
    std::optional<file_status> file;  // how a file run that fails so ends, if one can
    std::optional<errc> own;          // the library's own error code, if it is not the system's
    vokpak_status c;                  // the C interface's status
    // vokpak_status_text's text, or null where another row with the same status gives it.
    const char* c_text;
    const char* message;  // the error category's message of `own`, or null
    bool names_input;     // the tools name the input with the reason, else the output
    reason_from from;
    // The tools' reason, and an unpacking run's where it has words of its own (or null); a
    // "{unit}" in either stands for the bytes of one input unit of the run.
    const char* reason;
    const char* unpack_reason;
    std::optional<std::errc> generic;  // the generic condition that the error code is too
};

// clang-format off
inline constexpr failure_kind failure_kinds[] = {
    // name, file_status, errc, C status and its text, the category's message,
    // names the input, reason from, the tools' reason, an unpacking run's, generic condition
    {"ok", file_status::ok, {}, VOKPAK_OK, "no failure", nullptr,
     true, reason_from::words, "no failure", nullptr, {}},
    {"output_too_small", {}, errc::output_too_small, VOKPAK_ERROR_OUTPUT_TOO_SMALL,
     "output buffer too small", "the output buffer is too small",
     false, reason_from::words, nullptr, nullptr, {}},
    {"invalid_argument", {}, {}, VOKPAK_ERROR_INVALID_ARGUMENT, "invalid argument", nullptr,
     false, reason_from::words, nullptr, nullptr, {}},
    {"finished", {}, errc::finished, VOKPAK_ERROR_INVALID_ARGUMENT, nullptr,
     "the stream is already finished",
     false, reason_from::words, nullptr, nullptr, {}},
    {"partial_unit", file_status::partial_unit, errc::partial_unit, VOKPAK_ERROR_PARTIAL_UNIT,
     "not a whole number of blocks", "the input ends inside a unit",
     true, reason_from::words, "ends inside a unit of {unit} bytes",
     "not a packed file (its size is not a multiple of {unit} bytes)", {}},
    {"input_failed", file_status::input_failed, {}, VOKPAK_ERROR_INPUT_FAILED, "input failed",
     nullptr,
     true, reason_from::system, nullptr, nullptr, {}},
    {"same_file", file_status::same_file, errc::same_file, VOKPAK_ERROR_SAME_FILE,
     "output is the input file", "the output is the input file itself",
     false, reason_from::words, "is the input file itself; not overwritten", nullptr, {}},
    {"output_failed", file_status::output_failed, {}, VOKPAK_ERROR_OUTPUT_FAILED, "output failed",
     nullptr,
     false, reason_from::system, nullptr, nullptr, {}},
    {"output_exists", file_status::output_exists, errc::output_exists, VOKPAK_ERROR_OUTPUT_EXISTS,
     "output already exists", "the output already exists",
     false, reason_from::words, "already exists; not overwritten", nullptr,
     std::errc::file_exists},
    {"no_memory", {}, {}, VOKPAK_ERROR_NO_MEMORY, "out of memory", nullptr,
     true, reason_from::memory, nullptr, nullptr, {}},
    {"sample_out_of_range", {}, errc::sample_out_of_range, VOKPAK_ERROR_SAMPLE_OUT_OF_RANGE,
     "sample over 4095", "a sample is over 4095, the largest that 12 bits hold",
     true, reason_from::words, nullptr, nullptr, {}},
    {"bad_chunk", {}, errc::bad_chunk, VOKPAK_ERROR_BAD_CHUNK, "not a vokpak chunk",
     "the bytes are no whole chunk of samples",
     true, reason_from::words, nullptr, nullptr, {}},
};
// clang-format on

// The row of a file status, an error code of the library's own or a C status (the one that
// gives its text), or null for a value that has none.
constexpr const failure_kind* kind_of(file_status s) noexcept {
    for (const auto& k : failure_kinds)
        if (k.file == s) return &k;
    return nullptr;
}
constexpr const failure_kind* kind_of(errc e) noexcept {
    for (const auto& k : failure_kinds)
        if (k.own == e) return &k;
    return nullptr;
}
constexpr const failure_kind* kind_of(vokpak_status s) noexcept {
    for (const auto& k : failure_kinds)
        if (k.c == s && k.c_text) return &k;
    return nullptr;
}

// The list holds each value of each enum once, and every C status a text.
constexpr bool each_once() noexcept {
    for (const auto& a : failure_kinds) {
        if (a.file && kind_of(*a.file) != &a) return false;
        if (a.own && kind_of(*a.own) != &a) return false;
        if (!kind_of(a.c)) return false;
        for (const auto& b : failure_kinds)
            if (&a != &b && a.c == b.c && a.c_text && b.c_text) return false;
    }
    // The values of each enum run on without a gap: file_status and vokpak_status from 0, errc
    // from 1.
    int files = 0, owns = 0, statuses = 0;
    for (const auto& k : failure_kinds) {
        files += k.file.has_value();
        owns += k.own.has_value();
        statuses += k.c_text != nullptr;
    }
    for (int i = 0; i < files; ++i)
        if (!kind_of(static_cast<file_status>(i))) return false;
    for (int i = 1; i <= owns; ++i)
        if (!kind_of(static_cast<errc>(i))) return false;
    for (int i = 0; i < statuses; ++i)
        if (!kind_of(static_cast<vokpak_status>(i))) return false;
    return true;
}
static_assert(each_once());

// `words` with "{unit}" replaced by `unit`.
inline std::string with_unit(std::string_view words, std::size_t unit) {
    std::string text(words);
    constexpr std::string_view mark = "{unit}";
    if (const auto at = text.find(mark); at != std::string::npos)
        text.replace(at, mark.size(), std::to_string(unit));
    return text;
}

}  // namespace vokpak::detail
