// The scalar path's memory traffic: its loops' loads and stores, byte by byte, with nothing
// between them (the stores write loaded bytes), the limit the benchmark holds the path to.
#pragma once

#include <cstddef>
#include <cstdint>

namespace bench {

void scalar_pack_traffic(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept;
void scalar_unpack_traffic(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept;

}  // namespace bench
