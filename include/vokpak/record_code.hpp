// The record code: the reference definition of how one 48-byte input record becomes the 288
// bits of its packed block, spelt out as characters '0' and '1'. The block codec is the fast
// form of the same mapping and is held to this one by the tests.
#pragma once

#include "vokpak/cxx_version.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "vokpak/block_codec.hpp"
#include "vokpak/export.hpp"

namespace vokpak {

// Two consecutive input bytes, each 0 to 255.
struct byte_pair {
    std::int32_t first = 0;
    std::int32_t second = 0;
};

// The sizes of the block codec, record_size and block_size, seen as the record code's pairs and
// bits.
inline constexpr int record_bytes = static_cast<int>(record_size);  // 48
inline constexpr int pairs_per_record = record_bytes / 2;           // 24
inline constexpr int word_code_bits = 12;
inline constexpr int record_code_bits = word_code_bits * pairs_per_record;  // 288
inline constexpr int block_bytes = static_cast<int>(block_size);            // 36
static_assert(record_code_bits == 8 * block_bytes, "a record's code fills its block exactly");

using record_pairs = std::array<byte_pair, pairs_per_record>;

// The 12-bit word code of a pair: bits 7 to 0 of `first`, then bits 7 to 4 of `second`,
// most significant first, as characters '0' and '1'.
// REQUIRES: 0 <= first, second <= 255.
[[nodiscard]] VOKPAK_API std::string word_code(const std::int32_t& first,
                                               const std::int32_t& second);

// The 288-character code of a record: the word codes of pairs 1, 13, 2, 14, ..., 12, 24
// (pairs numbered from 1 in file order).
[[nodiscard]] VOKPAK_API std::string record_code(const record_pairs& pairs);

}  // namespace vokpak
