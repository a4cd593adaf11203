// The C interface's chunk calls (vokpak/vokpak.h) over vokpak/chunk.hpp.
#include <span>

#include "c_api/status_of.hpp"
#include "vokpak/chunk.hpp"
#include "vokpak/vokpak.h"

namespace {

using vokpak::detail::status_of;

// Encodes samples into chunks, reads a chunk's header and decodes chunks, for C callers. The calls
// that take buffers clear their size or count output before checking the buffers, then wrap the
// memory in spans and map the library's error to a status. A caller can size the output
// beforehand, with the bound for encoding and the header's sample count for decoding.
bool usable(const void* p, std::size_t size) noexcept {
    return p != nullptr || size == 0;
}

std::span<const std::uint8_t> chunk_span(const void* chunk, std::size_t size) noexcept {
    return {static_cast<const std::uint8_t*>(chunk), chunk ? size : 0};
}

vokpak_chunk_mode mode_of(vokpak::chunk_mode m) noexcept {
    // Any mode other than raw is reported as packed, so a further mode would need its own case
    // here.
    return m == vokpak::chunk_mode::raw ? VOKPAK_CHUNK_RAW : VOKPAK_CHUNK_PACKED;
}

}  // namespace

extern "C" {

size_t vokpak_chunk_bound(size_t samples) {
    return vokpak::chunk_bound(samples);
}

vokpak_status vokpak_chunk_encode(const uint16_t* samples, size_t count, void* out,
                                  size_t out_capacity, size_t* out_size, vokpak_chunk_mode* mode) {
    if (!out_size) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *out_size = 0;
    if (!usable(samples, count) || !usable(out, out_capacity)) return VOKPAK_ERROR_INVALID_ARGUMENT;
    const vokpak::chunk_result r = vokpak::encode_chunk(
        {samples, samples ? count : 0}, {static_cast<std::uint8_t*>(out), out ? out_capacity : 0});
    const vokpak_status s = status_of(r.error);
    // The bound for count samples is reported, not the exact size of this chunk, so a retry may
    // leave room unused.
    if (s == VOKPAK_ERROR_OUTPUT_TOO_SMALL) *out_size = vokpak::chunk_bound(count);
    if (s == VOKPAK_OK) {
        *out_size = r.bytes;
        // *mode is set only on success; after a failure it holds what the caller left there.
        if (mode) *mode = mode_of(r.mode);
    }
    return s;
}

vokpak_status vokpak_chunk_info(const void* chunk, size_t chunk_size, uint64_t* samples,
                                vokpak_chunk_mode* mode) {
    // Cleared first, so each failure below leaves 0; *mode gets no such default.
    if (samples) *samples = 0;
    if (!usable(chunk, chunk_size)) return VOKPAK_ERROR_INVALID_ARGUMENT;
    const vokpak::chunk_info_result r = vokpak::chunk_info(chunk_span(chunk, chunk_size));
    if (r.error) return status_of(r.error);
    if (samples) *samples = r.header.samples;
    if (mode) *mode = mode_of(r.header.mode);
    return VOKPAK_OK;
}

vokpak_status vokpak_chunk_decode(const void* chunk, size_t chunk_size, uint16_t* out,
                                  size_t out_capacity, size_t* out_samples) {
    if (!out_samples) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *out_samples = 0;
    if (!usable(chunk, chunk_size) || !usable(out, out_capacity))
        return VOKPAK_ERROR_INVALID_ARGUMENT;
    const auto in = chunk_span(chunk, chunk_size);
    const vokpak::chunk_result r = vokpak::decode_chunk(in, {out, out ? out_capacity : 0});
    const vokpak_status s = status_of(r.error);
    // This relies on decode_chunk reporting a small output only once the header has proved valid,
    // since the count to allocate is read from the header again.
    if (s == VOKPAK_ERROR_OUTPUT_TOO_SMALL)
        *out_samples = static_cast<std::size_t>(vokpak::chunk_info(in).header.samples);
    else if (s == VOKPAK_OK)
        *out_samples = r.samples;
    return s;
}

}  // extern "C"
