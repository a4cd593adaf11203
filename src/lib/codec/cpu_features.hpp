// What this processor and system offer the codec paths: the instruction sets a line of
// codec_path_list.hpp can need, each counted only where the processor has it and the operating
// system saves and restores the registers it uses (otherwise a thread switch would lose them).
#pragma once

#include <cstdint>

namespace vokpak::detail {

namespace cpu {
// One bit per instruction set; the names are those of the `needs` in codec_path_list.hpp.
enum feature : std::uint32_t {
    none = 0,
    ssse3 = 1u << 0,
    avx2 = 1u << 1,
    avx512f = 1u << 2,
    avx512bw = 1u << 3,
    avx512vbmi = 1u << 4,
    simd128 = 1u << 5,  // WebAssembly's 128-bit SIMD
};
}  // namespace cpu

// What the x86 processor reports: cpuid leaf 1's ECX, leaf 7 (sub-leaf 0)'s EBX and ECX where
// the highest leaf reaches 7 (0 otherwise), and XCR0, the register state the system saves (read
// with xgetbv only where leaf 1 says the system enabled it, 0 otherwise).
struct x86_cpuid {
    std::uint32_t leaf1_ecx = 0;
    std::uint32_t leaf7_ebx = 0;
    std::uint32_t leaf7_ecx = 0;
    std::uint64_t xcr0 = 0;
};

// The cpu::feature bits that `id` makes usable.
std::uint32_t x86_features(const x86_cpuid& id) noexcept;

// The cpu::feature bits of this processor and system, detected on the first call and cached.
// Off x86 there are none: an aarch64 path needs nothing beyond the processor's baseline. A
// WebAssembly module has simd128: the engine instantiates a module that carries the
// wasm_simd128 path only where it validates SIMD, and one built without it never asks.
std::uint32_t cpu_features() noexcept;

}  // namespace vokpak::detail
