// One entry point per codec path, each in a file of its own; the dispatcher in block_codec.cpp
// picks among them. Same contracts as vokpak::pack_records and
// vokpak::unpack_records.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vokpak::detail {

void pack_records_scalar(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept;
void unpack_records_scalar(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept;

}  // namespace vokpak::detail
