// The streams over 12-bit samples (vokpak/sample_stream.hpp): the record or block that the held
// part begins is completed from the front of a piece, every whole one after it is converted
// straight from the piece in one kernel call, and the rest is held.
#include "vokpak/sample_stream.hpp"

#include <algorithm>
#include <cstring>

#include "codec/codec_paths.hpp"
#include "streams/byte_ranges.hpp"
#include "streams/sample_range.hpp"
#include "vokpak/error.hpp"

namespace vokpak {

namespace {

// The whole units that `count` more items complete after `held`.
std::size_t units_completed(std::size_t held, std::size_t count, std::size_t unit) noexcept {
    return count / unit + (held + count % unit) / unit;
}

}  // namespace

samples_result sample_packer::update(std::span<const std::uint16_t> samples,
                                     std::span<std::uint8_t> out) noexcept {
    if (finished_) return {0, 0, errc::finished};
    if (samples.empty()) return {};
    const std::size_t needed = output_size(samples.size());
    if (out.size() < needed) return {0, 0, errc::output_too_small};
    if (detail::overlap(reinterpret_cast<const std::uint8_t*>(samples.data()), samples.size() * 2,
                        out.data(), needed))
        return {0, 0, std::make_error_code(std::errc::invalid_argument)};

    // The samples that complete the held record, the whole records after them, and the rest.
    const std::size_t head = held_ > 0 ? std::min(samples_per_record - held_, samples.size()) : 0;
    const std::size_t records = (samples.size() - head) / samples_per_record;
    const std::size_t body = records * samples_per_record;
    const auto front = samples.first(head);
    const auto middle = samples.subspan(head, body);
    const auto tail = samples.subspan(head + body);
    // Every sample is checked before anything is written: the few of the front and the tail
    // here, the whole records' by the kernel, which writes nothing when one is over.
    if (detail::first_out_of_range(front) < front.size()) return detail::out_of_range(front);
    if (detail::first_out_of_range(tail) < tail.size())
        return detail::out_of_range(tail, head + body);
    const auto& kernels = detail::kernels_of(active_codec_path());
    const bool completes = held_ + head == samples_per_record;
    std::uint8_t* body_out = out.data() + (completes ? block_size : 0);
    if (!kernels.pack_samples(middle.data(), records, body_out))
        return detail::out_of_range(middle, head);

    std::memcpy(record_.data() + held_, front.data(), head * 2);
    held_ += head;
    if (completes) {
        kernels.pack_samples(record_.data(), 1, out.data());
        held_ = 0;
    }
    if (!tail.empty()) {
        // Only when no record was held or the held one is completed.
        std::memcpy(record_.data() + held_, tail.data(), tail.size() * 2);
        held_ += tail.size();
    }
    return {samples.size(), needed, {}};
}

std::size_t sample_packer::finish() noexcept {
    finished_ = true;
    return held_;
}

void sample_packer::reset() noexcept {
    held_ = 0;
    finished_ = false;
}

std::size_t sample_packer::output_size(std::size_t samples) const noexcept {
    return detail::saturated_bytes(units_completed(held_, samples, samples_per_record), block_size);
}

samples_result sample_unpacker::update(std::span<const std::uint8_t> blocks,
                                       std::span<std::uint16_t> out) noexcept {
    if (finished_) return {0, 0, errc::finished};
    if (blocks.empty()) return {};
    const std::size_t needed = output_size(blocks.size());
    if (out.size() < needed) return {0, 0, errc::output_too_small};
    // `needed` samples fit in `out`, so their bytes can be counted.
    if (detail::overlap(blocks.data(), blocks.size(),
                        reinterpret_cast<const std::uint8_t*>(out.data()), needed * 2))
        return {0, 0, std::make_error_code(std::errc::invalid_argument)};

    const auto& kernels = detail::kernels_of(active_codec_path());
    std::size_t taken = 0, written = 0;
    if (held_ > 0) {
        taken = std::min(block_size - held_, blocks.size());
        std::memcpy(block_.data() + held_, blocks.data(), taken);
        held_ += taken;
        if (held_ < block_size) return {0, blocks.size(), {}};
        kernels.unpack_samples(block_.data(), 1, out.data());
        written = samples_per_record;
        held_ = 0;
    }
    const std::size_t whole = (blocks.size() - taken) / block_size;
    kernels.unpack_samples(blocks.data() + taken, whole, out.data() + written);
    taken += whole * block_size;
    written += whole * samples_per_record;
    held_ = blocks.size() - taken;
    if (held_ > 0) std::memcpy(block_.data(), blocks.data() + taken, held_);
    return {written, blocks.size(), {}};
}

std::size_t sample_unpacker::finish() noexcept {
    finished_ = true;
    return held_;
}

void sample_unpacker::reset() noexcept {
    held_ = 0;
    finished_ = false;
}

std::size_t sample_unpacker::output_size(std::size_t bytes) const noexcept {
    return detail::saturated_bytes(units_completed(held_, bytes, block_size), samples_per_record);
}

}  // namespace vokpak
