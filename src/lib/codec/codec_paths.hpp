// What each codec path's file gives the dispatcher in block_codec.cpp: its kernels over records
// and over 12-bit samples (vokpak/samples.hpp), one object per line of codec_path_list.hpp, defined
// in src/lib/codec/block_codec_NAME.cpp (compiled only for the processors of its line, with the
// instruction sets it needs). The kernels keep the contracts of vokpak::pack_records and
// vokpak::unpack_records, and those of the vector paths REQUIRE a processor with their instruction
// sets. How far inside the buffers each one reaches is said at the top of its file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec_path_list.hpp"
#include "vokpak/block_codec.hpp"

namespace vokpak::detail {

using pack_function = void (*)(const std::uint8_t* in, std::size_t records,
                               std::uint8_t* out) noexcept;
using unpack_function = void (*)(const std::uint8_t* in, std::size_t blocks,
                                 std::uint8_t* out) noexcept;

// Packs `records` records of 24 samples from `in` into `out`, and returns true; or returns
// false, having written nothing, when any of the records' samples is over 4095.
// REQUIRES: `in` holds records * 24 samples, `out` has room for records * 36 bytes, and the two
// do not overlap.
using pack_samples_function = bool (*)(const std::uint16_t* in, std::size_t records,
                                       std::uint8_t* out) noexcept;
// Restores `blocks` blocks from `in` into blocks * 24 samples in `out`.
// REQUIRES: `in` holds blocks * 36 bytes, `out` has room for blocks * 24 samples, no overlap.
using unpack_samples_function = void (*)(const std::uint8_t* in, std::size_t blocks,
                                         std::uint16_t* out) noexcept;

// A path's pack and unpack, over records and over samples.
struct codec_kernels {
    pack_function pack;
    unpack_function unpack;
    pack_samples_function pack_samples;
    unpack_samples_function unpack_samples;
};

// The scalar path's kernels over samples, which a path without its own gives.
bool pack_samples_scalar(const std::uint16_t* in, std::size_t records, std::uint8_t* out) noexcept;
void unpack_samples_scalar(const std::uint8_t* in, std::size_t blocks, std::uint16_t* out) noexcept;

// The kernels of `path` when codec_path_supported(path), the scalar path's for any other.
const codec_kernels& kernels_of(codec_path path) noexcept;

// kernels_scalar, kernels_avx2 and so on; only those of the paths built here are defined.
#define VOKPAK_DECLARE_KERNELS(name, number, processors, needs) \
    extern const codec_kernels kernels_##name;
VOKPAK_CODEC_PATHS(VOKPAK_DECLARE_KERNELS)
#undef VOKPAK_DECLARE_KERNELS

}  // namespace vokpak::detail
