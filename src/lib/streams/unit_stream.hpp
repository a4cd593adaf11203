// The streaming conversion that vokpak::packer and vokpak::unpacker are made of, over any
// unit_codec, for the library's own streams too: the file engine converts the pieces of a pipe
// with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "streams/byte_ranges.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/buffers.hpp"

namespace vokpak::detail {

// The bytes an update with `input_bytes` bytes writes, with `held` bytes of a unit held before
// it (the largest std::size_t when that many could not be addressed).
std::size_t output_size_of(const unit_codec& k, std::size_t held, std::size_t input_bytes) noexcept;

// One update of a stream whose incomplete unit is unit[0, held): converts the whole units that
// `in` completes into `out` and holds the bytes of a unit it leaves incomplete, as
// vokpak::unpacker::update says. Fails, taking and writing nothing, with errc::finished when
// `finished`, errc::output_too_small and std::errc::invalid_argument.
// REQUIRES: `unit` has room for k.input_unit bytes; held < k.input_unit.
buffer_result update_stream(const unit_codec& k, std::uint8_t* unit, std::size_t& held,
                            bool finished, std::span<const std::uint8_t> in,
                            std::span<std::uint8_t> out) noexcept;

}  // namespace vokpak::detail
