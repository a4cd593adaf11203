// The C interface's calls from file to file (vokpak/vokpak.h) over the file engine; the words
// for their failures are in c_api_failure.cpp. Nothing thrown gets past them: memory running out
// becomes VOKPAK_ERROR_NO_MEMORY.
#include "vokpak/vokpak.h"

#include <string>

#include "common/failure_kinds.hpp"
#include "platform/platform.hpp"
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

}  // namespace

extern "C" {

vokpak_status vokpak_pack_file(const char* input, const char* output, vokpak_file_result* result) {
    return run_file_call(&vokpak::pack_file_to, input, output, result);
}

vokpak_status vokpak_unpack_file(const char* input, const char* output,
                                 vokpak_file_result* result) {
    return run_file_call(&vokpak::unpack_file_to, input, output, result);
}

}  // extern "C"
