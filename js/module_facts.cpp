// What the package's JavaScript takes from the module rather than writing it again: the sizes
// of a record and a block, the largest size the module's memory counts, where a
// vokpak_file_result keeps its status, and vokpak's words on success (the packed file's name,
// its statistics lines, its warning for the bytes after the last whole record). Texts are
// handed over as NUL-terminated copies that the caller frees with free(), NULL when memory ran
// out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vokpak/block_codec.hpp"
#include "vokpak/vokpak.h"
#include "words/pack_words.hpp"

namespace {

// The package writes a status into a result as one 32-bit word.
static_assert(sizeof(vokpak_status) == 4);

char* copied(const std::string& text) noexcept {
    auto* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

}  // namespace

extern "C" {

std::size_t vokpak_js_record_size() noexcept {
    return vokpak::record_size;
}

std::size_t vokpak_js_block_size() noexcept {
    return vokpak::block_size;
}

std::size_t vokpak_js_size_max() noexcept {
    return SIZE_MAX;
}

std::size_t vokpak_js_result_size() noexcept {
    return sizeof(vokpak_file_result);
}

std::size_t vokpak_js_result_status_offset() noexcept {
    return offsetof(vokpak_file_result, status);
}

// The name vokpak gives the packed file of `input`.
char* vokpak_js_output_name(const char* input) noexcept {
    try {
        return copied(vokpak::cli::output_name(input));
    } catch (...) {
        return nullptr;
    }
}

// vokpak's statistics lines for `bytes_read` bytes read (a whole number up to 2^53, as a
// JavaScript number holds it), joined by '\n'.
char* vokpak_js_statistics(double bytes_read) noexcept {
    try {
        const auto lines = vokpak::cli::statistics_lines(static_cast<std::uint64_t>(bytes_read));
        return copied(lines[0] + '\n' + lines[1] + '\n' + lines[2]);
    } catch (...) {
        return nullptr;
    }
}

// vokpak's warning for the bytes after the last whole record, "" when there are none.
char* vokpak_js_trailing_warning(double bytes_read) noexcept {
    try {
        return copied(vokpak::cli::trailing_warning(static_cast<std::uint64_t>(bytes_read)));
    } catch (...) {
        return nullptr;
    }
}

}  // extern "C"
