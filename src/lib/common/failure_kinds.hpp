// Every failure the library reports, one row each: the one list from which file_status, errc and
// the C interface's vokpak_status take their meanings, with every text that each of them gives
// and the file the tools name with it. A new kind is a row here, its enumerators (with the values
// they keep for good, since programs built against an older library pass them) and the code
// that raises it; the error category, the failure texts, the C calls and the Python module ask
// this list.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "vokpak/error.hpp"
#include "vokpak/file_result.hpp"
#include "vokpak/vokpak.h"

namespace vokpak::detail {

// Where the tools' reason for a failure comes from.
enum class reason_from {
    words,   // the row's own words
    system,  // the system's text for the error code of the failed call
    memory,  // the system's text for memory running out
};

// A row: the fields a kind does not give keep these defaults (no such value, no text).
struct failure_kind {
    const char* name = nullptr;            // its enumerator's name, as file_status_name gives it
    std::optional<file_status> file = {};  // how a file run that fails so ends, if one can
    std::optional<errc> own = {};  // the library's own error code, if it is not the system's
    vokpak_status c = VOKPAK_OK;   // the C interface's status
    // vokpak_status_text's text, or null where another row with the same status gives it.
    const char* c_text = nullptr;
    const char* message = nullptr;  // the error category's message of `own`, or null
    bool names_input = false;       // the tools name the input with the reason, else the output
    reason_from from = reason_from::words;
    // The tools' reason, and an unpacking run's where it has words of its own (or null); a
    // "{unit}" in either stands for the bytes of one input unit of the run.
    const char* reason = nullptr;
    const char* unpack_reason = nullptr;
    std::optional<std::errc> generic = {};  // the generic condition that the error code is too
};

inline constexpr failure_kind failure_kinds[] = {
    {.name = "ok",
     .file = file_status::ok,
     .c = VOKPAK_OK,
     .c_text = "no failure",
     .names_input = true,
     .reason = "no failure"},
    {.name = "output_too_small",
     .own = errc::output_too_small,
     .c = VOKPAK_ERROR_OUTPUT_TOO_SMALL,
     .c_text = "output buffer too small",
     .message = "the output buffer is too small"},
    {.name = "invalid_argument", .c = VOKPAK_ERROR_INVALID_ARGUMENT, .c_text = "invalid argument"},
    {.name = "finished",
     .own = errc::finished,
     .c = VOKPAK_ERROR_INVALID_ARGUMENT,
     .message = "the stream is already finished"},
    {.name = "partial_unit",
     .file = file_status::partial_unit,
     .own = errc::partial_unit,
     .c = VOKPAK_ERROR_PARTIAL_UNIT,
     .c_text = "not a whole number of blocks",
     .message = "the input ends inside a unit",
     .names_input = true,
     .reason = "ends inside a unit of {unit} bytes",
     .unpack_reason = "not a packed file (its size is not a multiple of {unit} bytes)"},
    {.name = "input_failed",
     .file = file_status::input_failed,
     .c = VOKPAK_ERROR_INPUT_FAILED,
     .c_text = "input failed",
     .names_input = true,
     .from = reason_from::system},
    {.name = "same_file",
     .file = file_status::same_file,
     .own = errc::same_file,
     .c = VOKPAK_ERROR_SAME_FILE,
     .c_text = "output is the input file",
     .message = "the output is the input file itself",
     .reason = "is the input file itself; not overwritten"},
    {.name = "output_failed",
     .file = file_status::output_failed,
     .c = VOKPAK_ERROR_OUTPUT_FAILED,
     .c_text = "output failed",
     .from = reason_from::system},
    {.name = "output_exists",
     .file = file_status::output_exists,
     .own = errc::output_exists,
     .c = VOKPAK_ERROR_OUTPUT_EXISTS,
     .c_text = "output already exists",
     .message = "the output already exists",
     .reason = "already exists; not overwritten",
     .generic = std::errc::file_exists},
    {.name = "no_memory",
     .c = VOKPAK_ERROR_NO_MEMORY,
     .c_text = "out of memory",
     .names_input = true,
     .from = reason_from::memory},
    {.name = "sample_out_of_range",
     .own = errc::sample_out_of_range,
     .c = VOKPAK_ERROR_SAMPLE_OUT_OF_RANGE,
     .c_text = "sample over 4095",
     .message = "a sample is over 4095, the largest that 12 bits hold",
     .names_input = true},
    {.name = "bad_chunk",
     .own = errc::bad_chunk,
     .c = VOKPAK_ERROR_BAD_CHUNK,
     .c_text = "not a vokpak chunk",
     .message = "the bytes are no whole chunk of samples",
     .names_input = true},
};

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

// Whether `value` is one of its enum's enumerators: the compiler names the argument in the
// function's own name, as the enumerator (`errc::finished`) or, for a value that is none, as a
// cast (`(vokpak::errc)6`). Only GCC and Clang are supported, and both write it so.
template <auto value>
constexpr bool is_enumerator() noexcept {
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    constexpr std::string_view mark = "value = ";
    constexpr auto at = signature.find(mark);
    static_assert(at != std::string_view::npos, "the compiler names template arguments otherwise");
    return signature[at + mark.size()] != '(';
}

// For an enum E, whether each of the values 0 to 63 is an enumerator: the range the list may
// ever need.
inline constexpr int enum_span = 64;
template <class E, int... value>
constexpr std::array<bool, enum_span> enumerators_of(
    std::integer_sequence<int, value...>) noexcept {
    return {is_enumerator<static_cast<E>(value)>()...};
}
template <class E>
inline constexpr auto enumerators = enumerators_of<E>(std::make_integer_sequence<int, enum_span>{});

template <class E>
constexpr bool is_enumerator_value(E value) noexcept {
    const int i = static_cast<int>(value);
    return i >= 0 && i < enum_span && enumerators<E>[i];
}

// The list gives every enumerator of file_status, errc and vokpak_status its row (a C status its
// one row with a text), and gives no value twice nor one that is no enumerator.
constexpr bool each_once() noexcept {
    for (const auto& a : failure_kinds) {
        if (a.file && (!is_enumerator_value(*a.file) || kind_of(*a.file) != &a)) return false;
        if (a.own && (!is_enumerator_value(*a.own) || kind_of(*a.own) != &a)) return false;
        if (!is_enumerator_value(a.c) || !kind_of(a.c)) return false;
        for (const auto& b : failure_kinds)
            if (&a != &b && a.c == b.c && a.c_text && b.c_text) return false;
    }
    for (int i = 0; i < enum_span; ++i) {
        if (enumerators<file_status>[i] && !kind_of(static_cast<file_status>(i))) return false;
        if (enumerators<errc>[i] && !kind_of(static_cast<errc>(i))) return false;
        if (enumerators<vokpak_status>[i] && !kind_of(static_cast<vokpak_status>(i))) return false;
    }
    return true;
}
static_assert(each_once(), "each enumerator of file_status, errc and vokpak_status needs its row");

// `words` with "{unit}" replaced by `unit`.
inline std::string with_unit(std::string_view words, std::size_t unit) {
    std::string text(words);
    constexpr std::string_view mark = "{unit}";
    if (const auto at = text.find(mark); at != std::string::npos)
        text.replace(at, mark.size(), std::to_string(unit));
    return text;
}

}  // namespace vokpak::detail
