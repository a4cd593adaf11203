// What each codec path's file gives the dispatcher in block_codec.cpp: its kernels, one object
// per line of codec_path_list.hpp, defined in src/lib/codec/block_codec_NAME.cpp (compiled only for
// the processors of its line, with the instruction sets it needs). The kernels keep the
// contracts of vokpak::pack_records and vokpak::unpack_records, and those of the vector paths
// REQUIRE a processor with their instruction sets. How far inside the buffers each one reaches
// is said at the top of its file.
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

// A path's pack and unpack.
struct codec_kernels {
    pack_function pack;
    unpack_function unpack;
};

// kernels_scalar, kernels_avx2 and so on; only those of the paths built here are defined.
#define VOKPAK_DECLARE_KERNELS(name, number, processors, needs) \
    extern const codec_kernels kernels_##name;
VOKPAK_CODEC_PATHS(VOKPAK_DECLARE_KERNELS)
#undef VOKPAK_DECLARE_KERNELS

}  // namespace vokpak::detail
