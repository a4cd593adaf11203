// The short name of the temporary file where it has one, the same on every platform:
// ".vokpak-" and six random lower-case letters or digits, fourteen characters that every file
// system takes whatever the output's own name is, beside the output.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "platform/platform.hpp"

namespace vokpak::platform {

inline constexpr std::string_view private_name_prefix = ".vokpak-";

// Calls `make` (error(const std::string& name)) with fresh names, each drawn from a generator
// started by `seed`, until a call succeeds or fails other than with error_exists(), the name
// being taken; after 100 names taken, gives up with error_exists(). Returns the last call's
// error, 0 when it succeeded; `name` is the name of that call.
template <class Make>
error with_private_name(std::uint32_t seed, std::string& name, Make make) {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::minstd_rand rng(seed);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = private_name_prefix;
        for (int i = 0; i < 6; ++i) name += alphabet[rng() % alphabet.size()];
        const error e = make(name);
        if (e != error_exists()) return e;
    }
    return error_exists();
}

}  // namespace vokpak::platform
