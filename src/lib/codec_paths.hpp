// One entry point per codec path, each in a file of its own, and the table the dispatcher in
// block_codec.cpp reads. Same contracts as vokpak::pack_records and vokpak::unpack_records; the
// vector paths REQUIRE a processor with their instruction set.
//
// None of them touches a byte outside its input or output. Inside the buffers, how far past
// the unit at hand each one reaches:
//   scalar  reads and writes only the unit at hand.
//   ssse3   pack: reads inside the record, writes 4 bytes past its block (the next block's
//           start), the last record through a local buffer. unpack: reads 4 bytes past the
//           block (the next block's start), the last block from a local buffer; writes only
//           the record.
//   avx2    pack: four records at a time, reading and writing only inside them, then as ssse3
//           for the last one to three. unpack: two blocks at a time while a third follows,
//           reading 4 bytes past the two and writing only their records, then as ssse3 for the
//           last one or two.
//   neon    reads and writes only the unit at hand, with 16-byte loads and stores placed inside
//           it: pack loads record bytes 0, 8, 24 and 32 and stores block bytes 0, 16 and 20;
//           unpack loads block bytes 0, 12 and 20 and stores record bytes 0, 16 and 32.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vokpak/block_codec.hpp"

namespace vokpak::detail {

using pack_function = void (*)(const std::uint8_t* in, std::size_t records,
                               std::uint8_t* out) noexcept;
using unpack_function = void (*)(const std::uint8_t* in, std::size_t blocks,
                                 std::uint8_t* out) noexcept;

// A row of the table of paths. A path that is not built into this library has no functions.
struct codec_row {
    codec_path path;
    const char* name;
    bool (*runs_here)() noexcept;  // whether this processor has the path's instruction set
    pack_function pack;
    unpack_function unpack;
};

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

#if VOKPAK_HAVE_NEON
void pack_records_neon(const std::uint8_t* in, std::size_t records, std::uint8_t* out) noexcept;
void unpack_records_neon(const std::uint8_t* in, std::size_t blocks, std::uint8_t* out) noexcept;
#endif

}  // namespace vokpak::detail
