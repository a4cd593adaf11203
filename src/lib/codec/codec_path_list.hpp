// The block codec's paths, fastest first: the one list from which the library takes each path's
// name, the order in which the dispatcher tries them and what each needs of the processor; the
// build reads the same lines (cmake/codec_paths.cmake) to know which path files to compile, and
// with which instruction sets. A path is this line, its enumerator in vokpak/block_codec.hpp and
// its file src/lib/codec/block_codec_NAME.cpp, which defines vokpak::detail::kernels_NAME.
//
// X(name, number, processors, needs)
//   name        the codec_path enumerator, the name codec_path_name gives and the file's NAME;
//   number      the enumerator's value (the build checks that they agree), never changed once
//               released, since programs built against an older library pass it;
//   processors  the builds that carry the path: x86_64, aarch64, wasm32 (WebAssembly) or any;
//   needs       the instruction sets it runs on beyond the processor's baseline, joined by |, or
//               none. The dispatcher chooses the path only where the processor has every one and
//               the system saves the registers they use, and its file is compiled with -mSET for
//               each.
#pragma once

// clang-format off
#define VOKPAK_CODEC_PATHS(X)                                  \
    X(avx512vbmi, 4, x86_64, avx512f | avx512bw | avx512vbmi)  \
    X(avx2, 2, x86_64, avx2)                                   \
    X(ssse3, 1, x86_64, ssse3)                                 \
    X(neon, 3, aarch64, none)                                  \
    X(wasm_simd128, 5, wasm32, simd128)                        \
    X(scalar, 0, any, none)
// clang-format on
