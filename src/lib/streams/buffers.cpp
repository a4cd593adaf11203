#include "vokpak/buffers.hpp"

#include "streams/byte_ranges.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/error.hpp"

namespace vokpak {

namespace {

buffer_result convert_whole(const unit_codec& k, std::span<const std::uint8_t> in,
                            std::span<std::uint8_t> out) noexcept {
    const std::size_t units = in.size() / k.input_unit;
    const std::size_t needed = detail::saturated_bytes(units, k.output_unit);
    if (out.size() < needed) return {0, 0, errc::output_too_small};
    const std::size_t read = units * k.input_unit;
    // The whole input span, its bytes after the last whole unit too: they are the caller's, and
    // the streams refuse the same overlap.
    if (detail::overlap(in.data(), in.size(), out.data(), needed))
        return {0, 0, std::make_error_code(std::errc::invalid_argument)};
    k.convert(in.data(), units, out.data());
    return {read, needed, {}};
}

}  // namespace

buffer_result pack(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) noexcept {
    return convert_whole(packing_codec, in, out);
}

buffer_result unpack(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) noexcept {
    return convert_whole(restoring_codec, in, out);
}

}  // namespace vokpak
