// What the codec fuzz targets share: every codec path there is, and input bytes placed in a
// buffer of their exact size at a chosen distance from an aligned address, so that paths with
// wide loads meet every alignment and a sanitizer sees any access past either end.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "vokpak/block_codec.hpp"

namespace fuzz {

using bytes = std::vector<std::uint8_t>;

inline constexpr vokpak::codec_path all_paths[] = {
    vokpak::codec_path::scalar, vokpak::codec_path::ssse3, vokpak::codec_path::avx2,
    vokpak::codec_path::avx512};

// `data` copied to a buffer of its exact size, starting `shift` bytes past an aligned address.
struct placed {
    placed(const std::uint8_t* data, std::size_t size, std::size_t shift)
        : store(shift + size), at(store.data() + shift) {
        if (size) std::memcpy(at, data, size);
    }
    bytes store;
    std::uint8_t* at;
};

}  // namespace fuzz
