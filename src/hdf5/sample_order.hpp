// The samples of a chunk as HDF5 hands them over: 16-bit words in the byte order of the
// dataset's type in the file, which may not be the processor's.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vokpak_hdf5 {

// The byte orders a dataset's type may have, as the filter records them in its client data.
enum class sample_order : unsigned { little = 0, big = 1 };

inline constexpr sample_order native_order =
    std::endian::native == std::endian::big ? sample_order::big : sample_order::little;

// Copies `count` words from `from` (any alignment) into `to`, swapping their bytes when `order`
// is not the processor's.
inline void copy_words(const void* from, std::uint16_t* to, std::size_t count,
                       sample_order order) noexcept {
    std::memcpy(to, from, count * 2);
    if (order != native_order) {
        for (std::size_t i = 0; i < count; ++i) {
            to[i] = static_cast<std::uint16_t>(to[i] << 8 | to[i] >> 8);
        }
    }
}

// Swaps the bytes of `count` words in place when `order` is not the processor's.
inline void to_order(std::uint16_t* words, std::size_t count, sample_order order) noexcept {
    if (order != native_order) {
        for (std::size_t i = 0; i < count; ++i) {
            words[i] = static_cast<std::uint16_t>(words[i] << 8 | words[i] >> 8);
        }
    }
}

}  // namespace vokpak_hdf5
