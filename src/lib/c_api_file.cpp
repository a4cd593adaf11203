// The C interface's calls from file to file (vokpak/vokpak.h) over the file engine, and the
// reasons the tools give for their failures. Nothing thrown gets past them: memory running out
// becomes VOKPAK_ERROR_NO_MEMORY.
#include "vokpak/vokpak.h"

#include <string>
#include <string_view>

#include "platform/platform.hpp"
#include "utf8_cut.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/file_engine.hpp"

namespace {

vokpak_status status_of(vokpak::file_status s) noexcept {
    switch (s) {
        case vokpak::file_status::ok:
            return VOKPAK_OK;
        case vokpak::file_status::input_failed:
            return VOKPAK_ERROR_INPUT_FAILED;
        case vokpak::file_status::same_file:
            return VOKPAK_ERROR_SAME_FILE;
        case vokpak::file_status::output_failed:
            return VOKPAK_ERROR_OUTPUT_FAILED;
        case vokpak::file_status::output_exists:
            return VOKPAK_ERROR_OUTPUT_EXISTS;
        case vokpak::file_status::partial_unit:
            return VOKPAK_ERROR_PARTIAL_UNIT;
    }
    return VOKPAK_ERROR_INVALID_ARGUMENT;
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

// The reason text of a failed result, as the tools print it after "PROGRAM: NAME: ".
std::string reason_of(const vokpak_file_result& r) {
    vokpak::file_result f;
    f.error = r.system_error;
    switch (r.status) {
        case VOKPAK_ERROR_INPUT_FAILED:
            f.status = vokpak::file_status::input_failed;
            break;
        case VOKPAK_ERROR_SAME_FILE:
            f.status = vokpak::file_status::same_file;
            break;
        case VOKPAK_ERROR_OUTPUT_FAILED:
            f.status = vokpak::file_status::output_failed;
            break;
        case VOKPAK_ERROR_OUTPUT_EXISTS:
            f.status = vokpak::file_status::output_exists;
            break;
        case VOKPAK_ERROR_PARTIAL_UNIT:
            // Only vokpak_unpack_file reads whole units: its input is not a packed file, in the
            // words vokunpak uses for it.
            return "not a packed file (its size is not a multiple of " +
                   std::to_string(vokpak::block_size) + " bytes)";
        case VOKPAK_ERROR_NO_MEMORY:
            return vokpak::out_of_memory_text();
        default:
            return vokpak_status_text(r.status);
    }
    return vokpak::describe_failure(f, "", "").reason;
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
    return result->status == VOKPAK_ERROR_INPUT_FAILED ||
           result->status == VOKPAK_ERROR_PARTIAL_UNIT || result->status == VOKPAK_ERROR_NO_MEMORY;
}

}  // extern "C"
