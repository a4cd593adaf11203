// The benchmark's own copies of the codec paths' loops with their loads and stores alone: the
// limit each path's access pattern sets, which the benchmark holds the path to. Each copy keeps
// the shape of its path's loop (what it loads and stores, and where), not its arithmetic; the
// avx512vbmi and neon traffic run the paths' own planned loops
// (src/lib/codec/avx512vbmi_groups.hpp, src/lib/codec/neon_windows.hpp) with steps that only load
// and store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/codec_paths.hpp"
#include "vokpak/block_codec.hpp"

namespace bench {

// A path's traffic: a pack and an unpack, as a path's kernels are.
using vokpak::detail::pack_function;
using vokpak::detail::unpack_function;
struct traffic {
    pack_function pack;
    unpack_function unpack;
};

// The traffic of a path, or none (both null) where the benchmark has no copy of its loops.
// REQUIRES of the functions what the path's own require: a processor that runs the path.
traffic traffic_of(vokpak::codec_path path) noexcept;

// Each traffic_NAME.cpp defines its path's traffic as traffic_NAME.
#define VOKPAK_TRAFFIC(name) extern const traffic traffic_##name;
#include "traffic_paths.hpp"
#undef VOKPAK_TRAFFIC

}  // namespace bench
