// One entry point per codec path, each in a file of its own; the dispatcher in block_codec.cpp
// picks among them. Same contracts as vokpak::pack_records and vokpak::unpack_records; the
// vector paths REQUIRE a processor with their instruction set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vokpak::detail {

void pack_records_scalar(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept;
void unpack_records_scalar(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept;

#if VOKPAK_HAVE_SSSE3
void pack_records_ssse3(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept;
void unpack_records_ssse3(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept;
#endif

#if VOKPAK_HAVE_AVX2
void pack_records_avx2(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept;
void unpack_records_avx2(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept;
#endif

}  // namespace vokpak::detail
