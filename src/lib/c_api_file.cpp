// The C interface's calls from file to file (vokpak/vokpak.h) over the file engine, and the
// reasons the tools give for their failures. Nothing thrown gets past them: memory running out
// becomes VOKPAK_ERROR_NO_MEMORY.
#include "vokpak/vokpak.h"

#include <string>
#include <string_view>

#include "failure_kinds.hpp"
#include "platform/platform.hpp"
#include "utf8_cut.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/error.hpp"
#include "vokpak/file_engine.hpp"

namespace {

vokpak_status status_of(vokpak::file_status s) noexcept {
    const auto* k = vokpak::detail::kind_of(s);
    return k ? k->c : VOKPAK_ERROR_INVALID_ARGUMENT;
}

using file_call = vokpak::file_result (*)(const std::string&, const std::string&,
                                          vokpak::file_events*);

vokpak_status run_file_call(file_call call, const char* input, const char* output,
                            vokpak_file_result* result) noexcept {
    vokpak_file_result r{};
    if (!input || !output) {
        r.status = VOKPAK_ERROR_INVALID_ARGUMENT;
    } else {
        try {
            const vokpak::file_result f = call(input, output, nullptr);
            r.status = status_of(f.status);
            r.system_error = f.error;
            r.bytes_read = f.bytes_read;
            r.records = f.records;
            r.bytes_written = f.bytes_written;
        } catch (...) {
            // Memory running out (std::bad_alloc, or std::length_error for a name longer than
            // a string can hold) is all the library throws; the engine's temporary file has
            // gone as the stack unwound.
            r = {};
            r.status = VOKPAK_ERROR_NO_MEMORY;
            r.system_error = vokpak::platform::error_no_memory();
        }
    }
    if (result) *result = r;
    return r.status;
}

// The reason text of a failed result, as the tools print it after "PROGRAM: NAME: ". Only
// vokpak_unpack_file reads whole units, so an input that ends inside one is in vokunpak's words.
std::string reason_of(const vokpak_file_result& r) {
    const auto* k = vokpak::detail::kind_of(r.status);
    if (!k) return vokpak_status_text(r.status);
    switch (k->from) {
        case vokpak::detail::reason_from::system:
            return vokpak::system_error_text(r.system_error);
        case vokpak::detail::reason_from::memory:
            return vokpak::out_of_memory_text();
        case vokpak::detail::reason_from::words:
            break;
    }
    const char* words = k->unpack_reason ? k->unpack_reason : k->reason;
    return words ? vokpak::detail::with_unit(words, vokpak::block_size) : k->c_text;
}

}  // namespace

extern "C" {

vokpak_status vokpak_pack_file(const char* input, const char* output, vokpak_file_result* result) {
    return run_file_call(&vokpak::pack_file_to, input, output, result);
}

vokpak_status vokpak_unpack_file(const char* input, const char* output,
                                 vokpak_file_result* result) {
    return run_file_call(&vokpak::unpack_file_to, input, output, result);
}

size_t vokpak_failure_reason(const vokpak_file_result* result, char* buffer, size_t capacity) {
    try {
        const std::string text = result ? reason_of(*result) : vokpak_status_text(VOKPAK_OK);
        vokpak::detail::copy_cut(text, buffer, capacity);
        return text.size();
    } catch (...) {
        // The text could not be made for want of memory: the status's own stands in for it.
        const std::string_view text = vokpak_status_text(result ? result->status : VOKPAK_OK);
        vokpak::detail::copy_cut(text, buffer, capacity);
        return text.size();
    }
}

int vokpak_failure_names_input(const vokpak_file_result* result) {
    if (!result) return 0;
    const auto* k = vokpak::detail::kind_of(result->status);
    return k && k->file != vokpak::file_status::ok && k->names_input;
}

}  // extern "C"
