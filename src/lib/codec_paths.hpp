// What each codec path's file gives the dispatcher in block_codec.cpp: its kernels, one object
// per line of codec_path_list.hpp, defined in src/lib/block_codec_NAME.cpp (compiled only for
// the processors of its line, with the instruction sets it needs). The kernels keep the
// contracts of vokpak::pack_records and vokpak::unpack_records, and those of the vector paths
// REQUIRE a processor with their instruction sets. How far inside the buffers each one reaches
// is said at the top of its file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec_path_list.hpp"
#include "vokpak/block_codec.hpp"

namespace vokpak::detail {

using pack_function = void (*)(const std::uint8_t* in, std::size_t records,
                               std::uint8_t* out) noexcept;
using unpack_function = void (*)(const std::uint8_t* in, std::size_t blocks,
                                 std::uint8_t* out) noexcept;

// A path's pack and unpack, and the memory traffic of each: the same loads and stores with
// nothing between them (the stores write loaded bytes), the limit the benchmark holds the path
// to; null where the benchmark keeps its own copy of the path's loops (the scalar path's).
// REQUIRES of the traffic functions what the path's own functions require.
struct codec_kernels {
    pack_function pack;
    unpack_function unpack;
    pack_function pack_traffic;
    unpack_function unpack_traffic;
};

// What a path's loop template makes: the codec, or the traffic alone.
enum class work { codec, traffic };

// kernels_scalar, kernels_avx2 and so on; only those of the paths built here are defined.
#define VOKPAK_DECLARE_KERNELS(name, number, processors, needs) \
    extern const codec_kernels kernels_##name;
VOKPAK_CODEC_PATHS(VOKPAK_DECLARE_KERNELS)
#undef VOKPAK_DECLARE_KERNELS

// The kernels of a path built into this library, null for any other (the benchmark's way to
// its traffic functions).
const codec_kernels* kernels_of(codec_path path) noexcept;

}  // namespace vokpak::detail
