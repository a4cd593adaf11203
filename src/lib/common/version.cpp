/*
 * Reports the version string that was fixed when the library itself was compiled.
 */
#include "vokpak/version.hpp"

namespace vokpak {

const char* version() noexcept {
    return VOKPAK_VERSION_STRING;
}

}  // namespace vokpak
