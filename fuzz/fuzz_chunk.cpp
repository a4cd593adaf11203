// Chunks of samples on arbitrary bytes, both ways. Held to:
// - read as a chunk, the input is either refused as bad_chunk with nothing written, or decodes
//   into exactly its N samples, in an output of exactly N (a sanitizer sees any write past it);
//   encoding those samples again gives a chunk that decodes to them, and the input's own bytes
//   wherever the input is what an encode writes (raw with a sample over 4095, or packed with its
//   last samples at most 4095);
// - read as samples (the input's bytes in pairs, native order), any count encodes within
//   chunk_bound into a chunk that chunk_info accepts and that decodes to the same samples.
#include <cstdint>
#include <cstring>
#include <vector>

#include "buffers.hpp"
#include "check.hpp"
#include "vokpak/chunk.hpp"
#include "vokpak/error.hpp"

namespace {

using fuzz::bytes;
using samples = std::vector<std::uint16_t>;

bool any_over_12_bits(const samples& s, std::size_t from) {
    for (std::size_t i = from; i < s.size(); ++i)
        if (s[i] > 4095) return true;
    return false;
}

// The chunk of `s`, checked to decode back to `s`.
bytes encode_and_check(const samples& s) {
    bytes chunk(vokpak::chunk_bound(s.size()));
    const vokpak::chunk_result e = vokpak::encode_chunk(s, chunk);
    FUZZ_CHECK(!e.error && e.samples == s.size() && e.bytes <= chunk.size());
    FUZZ_CHECK(e.mode ==
               (any_over_12_bits(s, 0) ? vokpak::chunk_mode::raw : vokpak::chunk_mode::packed));
    chunk.resize(e.bytes);
    const vokpak::chunk_info_result info = vokpak::chunk_info(chunk);
    FUZZ_CHECK(!info.error && info.header.samples == s.size() && info.header.mode == e.mode);
    samples back(s.size());
    const vokpak::chunk_result d = vokpak::decode_chunk(chunk, back);
    FUZZ_CHECK(!d.error && d.samples == s.size() && d.bytes == chunk.size() && back == s);
    return chunk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::placed in(data, size, size % 7);
    const std::span<const std::uint8_t> chunk(in.at, size);

    const vokpak::chunk_info_result info = vokpak::chunk_info(chunk);
    if (info.error) {
        FUZZ_CHECK(info.error == vokpak::errc::bad_chunk);
        samples out(16, 0xA5A5);
        FUZZ_CHECK(vokpak::decode_chunk(chunk, out).error == vokpak::errc::bad_chunk);
        FUZZ_CHECK(out == samples(16, 0xA5A5));
    } else {
        // A whole chunk's payload holds at least a byte for each of its samples.
        FUZZ_CHECK(info.header.samples <= size);
        samples out(static_cast<std::size_t>(info.header.samples));
        const vokpak::chunk_result d = vokpak::decode_chunk(chunk, out);
        FUZZ_CHECK(!d.error && d.samples == out.size() && d.bytes == size &&
                   d.mode == info.header.mode);
        const bytes again = encode_and_check(out);
        const std::size_t tail = out.size() / 24 * 24;
        const bool as_written = info.header.mode == vokpak::chunk_mode::raw
                                    ? any_over_12_bits(out, 0)
                                    : !any_over_12_bits(out, tail);
        if (as_written) FUZZ_CHECK(again == bytes(in.at, in.at + size));
    }

    samples as_samples(size / 2);
    if (!as_samples.empty()) std::memcpy(as_samples.data(), in.at, 2 * as_samples.size());
    encode_and_check(as_samples);
    return 0;
}
