// The calls over spans of 12-bit samples (vokpak/samples.hpp): the sizes, the overlap and the
// range refused before a path's kernel packs or restores every whole record or block.
#include "vokpak/samples.hpp"

#include "codec/codec_paths.hpp"
#include "streams/byte_ranges.hpp"
#include "streams/sample_range.hpp"
#include "vokpak/error.hpp"

namespace vokpak {

namespace {

const std::uint8_t* bytes_of(const std::uint16_t* samples) noexcept {
    return reinterpret_cast<const std::uint8_t*>(samples);
}

}  // namespace

samples_result pack_samples(codec_path path, std::span<const std::uint16_t> samples,
                            std::span<std::uint8_t> out) noexcept {
    const std::size_t records = samples.size() / samples_per_record;
    const std::size_t needed = records * block_size;  // below the input's own bytes
    if (out.size() < needed) return {0, 0, errc::output_too_small};
    if (detail::overlap(bytes_of(samples.data()), samples.size() * 2, out.data(), needed))
        return {0, 0, std::make_error_code(std::errc::invalid_argument)};
    if (!detail::kernels_of(path).pack_samples(samples.data(), records, out.data()))
        return detail::out_of_range(samples.first(records * samples_per_record));
    return {records * samples_per_record, needed, {}};
}

samples_result unpack_samples(codec_path path, std::span<const std::uint8_t> blocks,
                              std::span<std::uint16_t> out) noexcept {
    const std::size_t count = unpacked_samples_count(blocks.size());
    if (out.size() < count) return {0, 0, errc::output_too_small};
    // count samples fit in `out`, so their bytes can be counted.
    if (detail::overlap(blocks.data(), blocks.size(), bytes_of(out.data()), count * 2))
        return {0, 0, std::make_error_code(std::errc::invalid_argument)};
    const std::size_t whole = count / samples_per_record;
    detail::kernels_of(path).unpack_samples(blocks.data(), whole, out.data());
    return {count, whole * block_size, {}};
}

samples_result pack_samples(std::span<const std::uint16_t> samples,
                            std::span<std::uint8_t> out) noexcept {
    return pack_samples(active_codec_path(), samples, out);
}

samples_result unpack_samples(std::span<const std::uint8_t> blocks,
                              std::span<std::uint16_t> out) noexcept {
    return unpack_samples(active_codec_path(), blocks, out);
}

}  // namespace vokpak
