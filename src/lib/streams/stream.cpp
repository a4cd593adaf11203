/*
 * Converts data that arrives in pieces of any length, though the codec works on whole units. Bytes
 * that do not complete a unit are held between calls and joined to the front of the next piece.
 * The packing and restoring streams share this logic and differ in the codec they pass; each owns
 * its held bytes, their count and a finished flag, which stays set until a reset.
 */
#include "vokpak/stream.hpp"

#include <algorithm>
#include <cstring>

#include "streams/byte_ranges.hpp"
#include "streams/unit_stream.hpp"
#include "vokpak/error.hpp"

namespace vokpak {

namespace detail {

std::size_t output_size_of(const unit_codec& k, std::size_t held,
                           std::size_t input_bytes) noexcept {
    // Dividing before adding keeps held + input_bytes from overflowing. With a unit of 8, 5 bytes
    // held and 12 arriving, this is 12 / 8 + (5 + 4) / 8 = 2 units.
    const std::size_t units =
        input_bytes / k.input_unit + (held + input_bytes % k.input_unit) / k.input_unit;
    return saturated_bytes(units, k.output_unit);
}

// The unit that the held bytes begin is completed from the front of `in` and converted from
// `unit`; every whole unit after it is converted straight from `in`, in one call; the bytes
// after the last of them are held.
buffer_result update_stream(const unit_codec& k, std::uint8_t* unit, std::size_t& held,
                            bool finished, std::span<const std::uint8_t> in,
                            std::span<std::uint8_t> out) noexcept {
    // Tested before the empty case, so even an empty update is refused after finish. All refusals
    // come before `held` or `unit` changes, which lets a caller retry the same piece with a larger
    // buffer.
    if (finished) return {0, 0, errc::finished};
    if (in.empty()) return {};
    const std::size_t needed = output_size_of(k, held, in.size());
    if (out.size() < needed) return {0, 0, errc::output_too_small};
    if (overlap(in.data(), in.size(), out.data(), needed))
        return {0, 0, std::make_error_code(std::errc::invalid_argument)};

    std::size_t taken = 0, written = 0;
    if (held > 0) {
        taken = std::min(k.input_unit - held, in.size());
        std::memcpy(unit + held, in.data(), taken);
        held += taken;
        // The piece was too short to complete the unit: it is fully taken, and nothing is written.
        if (held < k.input_unit) return {in.size(), 0, {}};
        k.convert(unit, 1, out.data());
        written = k.output_unit;
        held = 0;
    }
    const std::size_t units = (in.size() - taken) / k.input_unit;
    // Runs with a count of 0 too, when no whole unit is left, so a codec's convert must accept
    // that.
    k.convert(in.data() + taken, units, out.data() + written);
    taken += units * k.input_unit;
    written += units * k.output_unit;
    // Less than one unit remains. With a unit of 8, 5 held and 12 arriving, 3 bytes complete the
    // first unit, 8 make the second and 1 is held.
    held = in.size() - taken;
    if (held > 0) std::memcpy(unit, in.data() + taken, held);
    return {in.size(), written, {}};
}

}  // namespace detail

// The members of packer and unpacker, one text for both over their unit codecs.
#define VOKPAK_DEFINE_UNIT_STREAM(stream, codec)                                      \
    buffer_result stream::update(std::span<const std::uint8_t> in,                    \
                                 std::span<std::uint8_t> out) noexcept {              \
        return detail::update_stream(codec, unit_.data(), held_, finished_, in, out); \
    }                                                                                 \
    std::size_t stream::finish() noexcept {                                           \
        finished_ = true;                                                             \
        return held_;                                                                 \
    }                                                                                 \
    void stream::reset() noexcept {                                                   \
        held_ = 0;                                                                    \
        finished_ = false;                                                            \
    }                                                                                 \
    std::size_t stream::output_size(std::size_t input_bytes) const noexcept {         \
        return detail::output_size_of(codec, held_, input_bytes);                     \
    }

// In both classes finish writes nothing: it returns how many bytes of an incomplete unit are left,
// so a nonzero result means the input ended inside a unit. A reset drops those bytes and allows
// updates again.
VOKPAK_DEFINE_UNIT_STREAM(packer, packing_codec)
VOKPAK_DEFINE_UNIT_STREAM(unpacker, restoring_codec)

#undef VOKPAK_DEFINE_UNIT_STREAM

}  // namespace vokpak
