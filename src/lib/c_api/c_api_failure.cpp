// The C interface's words for a failed result (vokpak/vokpak.h): the reason the tools give and
// the file they name, from the one list of failure kinds. They need no file engine, so every
// build has them, the WebAssembly one too, whose package takes vokunpak's words from here.
#include <string>
#include <string_view>

#include "common/failure_kinds.hpp"
#include "common/utf8_cut.hpp"
#include "platform/platform.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/vokpak.h"

namespace {

// The reason text of a failed result, as the tools print it after "PROGRAM: NAME: ". Only
// vokpak_unpack_file reads whole units, so an input that ends inside one is in vokunpak's words.
std::string reason_of(const vokpak_file_result& r) {
    const auto* k = vokpak::detail::kind_of(r.status);
    if (!k) return vokpak_status_text(r.status);
    switch (k->from) {
        case vokpak::detail::reason_from::system:
            return vokpak::platform::error_text(r.system_error);
        case vokpak::detail::reason_from::memory:
            return vokpak::platform::error_text(vokpak::platform::error_no_memory());
        case vokpak::detail::reason_from::words:
            break;
    }
    const char* words = k->unpack_reason ? k->unpack_reason : k->reason;
    return words ? vokpak::detail::with_unit(words, vokpak::block_size) : k->c_text;
}

}  // namespace

extern "C" {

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
