// What the codec fuzz targets share: input bytes placed in a buffer of their exact size at a
// chosen distance from an aligned address, so that paths with wide loads meet every alignment
// and a sanitizer sees any access past either end.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

using bytes = std::vector<std::uint8_t>;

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
