#include "codec/cpu_features.hpp"

#if defined(__x86_64__) || defined(__i386__)
#if !defined(__GNUC__)
#error "the x86 processor test needs GCC's or Clang's <cpuid.h> and inline assembly"
#endif
#include <cpuid.h>
#endif

namespace vokpak::detail {

std::uint32_t x86_features(const x86_cpuid& id) noexcept {
    constexpr std::uint32_t osxsave = 1u << 27;  // leaf 1 ECX: xgetbv reads XCR0
    const std::uint64_t xcr0 = id.leaf1_ecx & osxsave ? id.xcr0 : 0;
    // XCR0: SSE (bit 1) and AVX (bit 2) state; AVX-512's opmask, upper halves of zmm0-15 and
    // zmm16-31 (bits 5 to 7).
    const bool avx_saved = (xcr0 & 0x06) == 0x06;
    const bool avx512_saved = avx_saved && (xcr0 & 0xE0) == 0xE0;

    std::uint32_t out = cpu::none;
    if (id.leaf1_ecx & (1u << 9)) out |= cpu::ssse3;
    if (avx_saved && id.leaf7_ebx & (1u << 5)) out |= cpu::avx2;
    if (avx512_saved) {
        if (id.leaf7_ebx & (1u << 16)) out |= cpu::avx512f;
        if (id.leaf7_ebx & (1u << 30)) out |= cpu::avx512bw;
        if (id.leaf7_ecx & (1u << 1)) out |= cpu::avx512vbmi;
    }
    return out;
}

namespace {

std::uint32_t detect() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    x86_cpuid id;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return cpu::none;
    id.leaf1_ecx = ecx;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) {
        id.leaf7_ebx = ebx;
        id.leaf7_ecx = ecx;
    }
    if (id.leaf1_ecx & (1u << 27)) {
        // xgetbv as an instruction: the intrinsic would need the file built for XSAVE.
        std::uint32_t low = 0, high = 0;
        asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
        id.xcr0 = (std::uint64_t{high} << 32) | low;
    }
    return x86_features(id);
#elif defined(__wasm__)
    return cpu::simd128;
#else
    return cpu::none;
#endif
}

}  // namespace

std::uint32_t cpu_features() noexcept {
    static const std::uint32_t features = detect();
    return features;
}

}  // namespace vokpak::detail
