// The C status of an error code of a call over memory, shared by the C calls.
#pragma once

#include <system_error>

#include "common/failure_kinds.hpp"
#include "vokpak/error.hpp"
#include "vokpak/vokpak.h"

namespace vokpak::detail {

// The library's own error codes by their row; any other (overlapping buffers) is an invalid
// argument.
inline vokpak_status status_of(const std::error_code& e) noexcept {
    if (!e) return VOKPAK_OK;
    if (e.category() == error_category())
        if (const auto* k = kind_of(static_cast<errc>(e.value()))) return k->c;
    return VOKPAK_ERROR_INVALID_ARGUMENT;
}

}  // namespace vokpak::detail
