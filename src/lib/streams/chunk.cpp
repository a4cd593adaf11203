/*
 * Encodes a run of 16-bit samples as one self-describing chunk and decodes it back. The encoder
 * tries to pack whole records into blocks, with the samples after the last record kept as plain
 * words, and falls back to words for everything when a sample exceeds the 12-bit range. A header
 * records the mode and the sample count, from which the payload length follows. Decoding validates
 * the header and that exact length before it touches the output.
 */
#include "vokpak/chunk.hpp"

#include <bit>
#include <cstring>

#include "streams/byte_ranges.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/error.hpp"
#include "vokpak/samples.hpp"

namespace vokpak {

namespace {

constexpr std::uint8_t magic[4] = {0x56, 0x4B, 0x31, 0x32};  // "VK12"
constexpr std::uint8_t version = 1;

// The payload bytes of a chunk of `samples` samples in `mode`, or false where the count does
// not fit in a std::uint64_t.
bool payload_size(chunk_mode mode, std::uint64_t samples, std::uint64_t& size) noexcept {
    constexpr std::uint64_t most = ~std::uint64_t{0};
    if (mode == chunk_mode::raw) {
        if (samples > most / 2) return false;
        size = 2 * samples;
        return true;
    }
    const std::uint64_t records = samples / samples_per_record;
    // Guards the product; the comparison at the return guards the sum, since an unsigned sum that
    // wraps comes out smaller than its first term.
    if (records > most / block_size) return false;
    size = records * block_size + 2 * (samples % samples_per_record);
    return size >= records * block_size;
}

// Samples as 16-bit little-endian words, and back.
void store_words(const std::uint16_t* samples, std::size_t count, std::uint8_t* out) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        // An empty span may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (count) std::memcpy(out, samples, 2 * count);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            out[2 * i] = static_cast<std::uint8_t>(samples[i]);
            out[2 * i + 1] = static_cast<std::uint8_t>(samples[i] >> 8);
        }
    }
}

void load_words(const std::uint8_t* in, std::size_t count, std::uint16_t* samples) noexcept {
    if constexpr (std::endian::native == std::endian::little) {
        if (count) std::memcpy(samples, in, 2 * count);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = static_cast<std::uint16_t>(in[2 * i] | in[2 * i + 1] << 8);
    }
}

void store_header(chunk_mode mode, std::uint64_t samples, std::uint8_t* out) noexcept {
    std::memcpy(out, magic, 4);
    out[4] = version;
    out[5] = static_cast<std::uint8_t>(mode);
    // Reserved bytes: chunk_info refuses a chunk in which either is not zero.
    out[6] = out[7] = 0;
    // The count is stored lowest byte first on any host: 300 (0x12C) gives 0x2C, 0x01 and six
    // zeros.
    for (int i = 0; i < 8; ++i) out[8 + i] = static_cast<std::uint8_t>(samples >> (8 * i));
}

bool overlap(std::span<const std::uint16_t> samples, const std::uint8_t* bytes,
             std::size_t size) noexcept {
    return detail::overlap(reinterpret_cast<const std::uint8_t*>(samples.data()),
                           samples.size_bytes(), bytes, size);
}

std::error_code invalid() noexcept {
    return std::make_error_code(std::errc::invalid_argument);
}

}  // namespace

// Needs room for the packed form at least, even if the samples turn out to need the raw one. On
// errc::output_too_small the mode in the result tells which of the two forms did not fit.
chunk_result encode_chunk(std::span<const std::uint16_t> samples,
                          std::span<std::uint8_t> out) noexcept {
    const std::size_t n = samples.size();
    const std::size_t records = n / samples_per_record;
    const std::size_t whole = records * samples_per_record;
    const std::size_t blocks = records * block_size;
    const std::size_t packed = chunk_header_size + blocks + 2 * (n - whole);
    const std::size_t raw = chunk_bound(n);
    if (out.size() < packed) return {0, 0, chunk_mode::packed, errc::output_too_small};
    // Covers the bytes this call could write: the raw size if `out` has room for it, otherwise
    // just the packed size, as the raw branch is then refused before it writes.
    if (overlap(samples, out.data(), out.size() < raw ? packed : raw))
        return {0, 0, chunk_mode::packed, invalid()};

    // The last samples first: one over 4095 among them makes the chunk raw without a pass over
    // the records.
    bool fits = true;
    for (std::size_t i = whole; i < n; ++i) fits = fits && samples[i] <= max_sample;
    if (fits) {
        // Room and overlap are already settled for these subspans, so an error here means a sample
        // over max_sample, and it selects the raw form instead of failing the call.
        const samples_result r =
            pack_samples(samples.first(whole), out.subspan(chunk_header_size, blocks));
        fits = !r.error;
    }
    if (fits) {
        // The header is written once the mode is certain, after the blocks that follow it in the
        // buffer.
        store_header(chunk_mode::packed, n, out.data());
        store_words(samples.data() + whole, n - whole, out.data() + chunk_header_size + blocks);
        return {n, packed, chunk_mode::packed, {}};
    }
    if (out.size() < raw) return {0, 0, chunk_mode::raw, errc::output_too_small};
    store_header(chunk_mode::raw, n, out.data());
    store_words(samples.data(), n, out.data() + chunk_header_size);
    return {n, raw, chunk_mode::raw, {}};
}

// Accepts a chunk when its fixed header bytes match, its mode is known and its size is exactly
// what the header implies; a missing or an extra byte at the end is refused.
chunk_info_result chunk_info(std::span<const std::uint8_t> chunk) noexcept {
    const chunk_info_result refused{{}, errc::bad_chunk};
    if (chunk.size() < chunk_header_size) return refused;
    const std::uint8_t* h = chunk.data();
    if (std::memcmp(h, magic, 4) != 0 || h[4] != version || h[6] != 0 || h[7] != 0) return refused;
    if (h[5] != static_cast<std::uint8_t>(chunk_mode::packed) &&
        h[5] != static_cast<std::uint8_t>(chunk_mode::raw))
        return refused;
    const auto mode = static_cast<chunk_mode>(h[5]);
    std::uint64_t samples = 0;
    for (int i = 0; i < 8; ++i) samples |= std::uint64_t{h[8 + i]} << (8 * i);
    std::uint64_t payload = 0;
    // The subtraction cannot wrap, because a chunk shorter than its header was refused above. An
    // absurd sample count fails in payload_size or in this comparison, so callers can size buffers
    // from the count returned.
    if (!payload_size(mode, samples, payload) || payload != chunk.size() - chunk_header_size)
        return refused;
    return {{mode, samples}, {}};
}

chunk_result decode_chunk(std::span<const std::uint8_t> chunk,
                          std::span<std::uint16_t> out) noexcept {
    const chunk_info_result info = chunk_info(chunk);
    if (info.error) return {0, 0, chunk_mode::packed, info.error};
    const chunk_mode mode = info.header.mode;
    // The payload fits in `chunk`, so N does in a std::size_t.
    const auto n = static_cast<std::size_t>(info.header.samples);
    if (out.size() < n) return {0, 0, mode, errc::output_too_small};
    // The whole chunk is compared, header included, against just the n samples that will be
    // written; spare room in `out` beyond them may overlap.
    if (overlap(std::span<const std::uint16_t>(out.data(), n), chunk.data(), chunk.size()))
        return {0, 0, mode, invalid()};
    const std::uint8_t* payload = chunk.data() + chunk_header_size;
    if (mode == chunk_mode::raw) {
        load_words(payload, n, out.data());
    } else {
        const std::size_t records = n / samples_per_record;
        const std::size_t whole = records * samples_per_record;
        const std::size_t blocks = records * block_size;
        // Both subspans are cut to whole records, so the samples after them are left for
        // load_words, which reads where the blocks end.
        const samples_result r =
            unpack_samples(chunk.subspan(chunk_header_size, blocks), out.first(whole));
        if (r.error) return {0, 0, mode, r.error};
        load_words(payload + blocks, n - whole, out.data() + whole);
    }
    return {n, chunk.size(), mode, {}};
}

}  // namespace vokpak
