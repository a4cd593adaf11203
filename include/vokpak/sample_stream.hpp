// Packing and restoring 12-bit samples that arrive in pieces of any count: a
// vokpak::sample_packer takes samples (uint16 words, as vokpak/samples.hpp says), a
// vokpak::sample_unpacker bytes of blocks. Each update converts the whole records or blocks that
// its piece completes and holds the rest of an incomplete one, inside the object, for the next;
// nothing is allocated. The whole records and blocks of a piece are converted straight from it,
// with the active codec path. An object is used by one thread at a time.
#pragma once

#include "vokpak/cxx_version.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "vokpak/block_codec.hpp"
#include "vokpak/export.hpp"
#include "vokpak/samples.hpp"

namespace vokpak {

// Takes samples in pieces and gives the blocks of their records.
class VOKPAK_API sample_packer {
  public:
    // Packs the records that `samples` completes, with the samples held from earlier pieces,
    // into `out`, and holds the samples of a record it leaves incomplete. Every sample of the
    // piece is checked before any is taken, the held ones too. On success every sample is taken
    // (result.samples == samples.size()) and result.bytes written. Fails, taking and writing
    // nothing, with errc::sample_out_of_range (bad_index is the sample's index in `samples`),
    // errc::output_too_small when `out` is smaller than output_size(samples.size()),
    // std::errc::invalid_argument when `samples` overlaps the bytes to be written, and
    // errc::finished after finish().
    [[nodiscard]] samples_result update(std::span<const std::uint16_t> samples,
                                        std::span<std::uint8_t> out) noexcept;
    // Ends the stream, so that later updates fail until reset(). Returns the samples held after
    // the last whole record (0 to 23), which are not packed; again, the same.
    std::size_t finish() noexcept;
    // Drops any held samples and starts a new stream.
    void reset() noexcept;
    // The bytes an update with `samples` samples writes.
    [[nodiscard]] std::size_t output_size(std::size_t samples) const noexcept;
    [[nodiscard]] std::size_t held() const noexcept { return held_; }
    [[nodiscard]] bool finished() const noexcept { return finished_; }

  private:
    std::array<std::uint16_t, samples_per_record> record_{};
    std::size_t held_ = 0;
    bool finished_ = false;
};

// Takes bytes of blocks in pieces and gives their samples.
class VOKPAK_API sample_unpacker {
  public:
    // Restores the blocks that `blocks` completes, with the bytes held from earlier pieces,
    // into samples in `out`, and holds the bytes of a block it leaves incomplete. On success
    // every byte is taken (result.bytes == blocks.size()) and result.samples written. Fails,
    // taking and writing nothing, with errc::output_too_small when `out` has room for fewer
    // than output_size(blocks.size()) samples, std::errc::invalid_argument when `blocks`
    // overlaps the samples to be written, and errc::finished after finish().
    [[nodiscard]] samples_result update(std::span<const std::uint8_t> blocks,
                                        std::span<std::uint16_t> out) noexcept;
    // Ends the stream, so that later updates fail until reset(). Returns the bytes held after
    // the last whole block (0 to 35): the packed stream was whole when it is 0.
    std::size_t finish() noexcept;
    // Drops any held bytes and starts a new stream.
    void reset() noexcept;
    // The samples an update with `bytes` bytes writes.
    [[nodiscard]] std::size_t output_size(std::size_t bytes) const noexcept;
    [[nodiscard]] std::size_t held() const noexcept { return held_; }
    [[nodiscard]] bool finished() const noexcept { return finished_; }

  private:
    std::array<std::uint8_t, block_size> block_{};
    std::size_t held_ = 0;
    bool finished_ = false;
};

}  // namespace vokpak
