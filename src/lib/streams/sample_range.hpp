// The refusal of a sample over 4095, found once a kernel has said that some sample is: the cold
// path of the calls and streams over samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "vokpak/error.hpp"
#include "vokpak/samples.hpp"

namespace vokpak::detail {

// The index of the first sample of `samples` over max_sample, or samples.size() when none is.
inline std::size_t first_out_of_range(std::span<const std::uint16_t> samples) noexcept {
    std::size_t i = 0;
    while (i < samples.size() && samples[i] <= max_sample) ++i;
    return i;
}

// The result that refuses the first sample of `samples` over max_sample, at `base` + its index.
// REQUIRES: some sample of `samples` is over max_sample.
inline samples_result out_of_range(std::span<const std::uint16_t> samples,
                                   std::size_t base = 0) noexcept {
    const std::size_t i = first_out_of_range(samples);
    return {0, 0, errc::sample_out_of_range, base + i, samples[i]};
}

}  // namespace vokpak::detail
