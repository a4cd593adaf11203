// The C interface (vokpak/vokpak.h) over the C++ one: version, buffers and streams, of records
// and of samples; the calls
// from file to file are in c_api_file.cpp. Nothing thrown gets past it: the calls that allocate
// catch every exception, and the library throws only when memory runs out.
#include "vokpak/vokpak.h"

#include <new>
#include <span>

#include "c_api/status_of.hpp"
#include "common/failure_kinds.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/buffers.hpp"
#include "vokpak/error.hpp"
#include "vokpak/sample_stream.hpp"
#include "vokpak/samples.hpp"
#include "vokpak/stream.hpp"
#include "vokpak/version.hpp"

// Checks what a C caller passes, turns pointers and sizes into spans, runs the C++ codec and
// translates its result into a status and a size. One-shot calls take no handle, while a stream
// handle carries its state from create through updates to finish or reset, and must be released by
// the matching free call. The calls that produce output require a pointer for its size: they clear
// it before the other checks, then the finish helpers fill it with what was written or, when room
// was short, with what is needed.
struct vokpak_stream {
    bool restores;  // an unpacker's stream
    // Both directions live in the handle, so a single allocation serves either kind; restores is
    // set at creation and decides which member the later calls use.
    vokpak::packer packer;
    vokpak::unpacker unpacker;
};

// Here the two directions differ in units: the packer takes samples and yields bytes, the unpacker
// takes bytes and yields samples. Each therefore has its own update call, while finish, reset and
// free serve both.
struct vokpak_sample_stream {
    bool restores;  // a sample unpacker's stream
    vokpak::sample_packer packer;
    vokpak::sample_unpacker unpacker;
};

namespace {

using vokpak::buffer_result;
using vokpak::samples_result;

using vokpak::detail::status_of;

// Whether a pointer and its size make a usable range: only an empty one may be null.
bool usable(const void* p, std::size_t size) noexcept {
    return p != nullptr || size == 0;
}

// A null pointer gives an empty span whatever the size, so no span made here pairs null with a
// length.
std::span<const std::uint8_t> input_span(const void* in, std::size_t size) noexcept {
    return {static_cast<const std::uint8_t*>(in), in ? size : 0};
}

std::span<std::uint8_t> output_span(void* out, std::size_t capacity) noexcept {
    return {static_cast<std::uint8_t*>(out), out ? capacity : 0};
}

// The C result of a call over buffers that needed `needed` bytes of output.
vokpak_status finish_buffer_call(const buffer_result& r, std::size_t needed,
                                 std::size_t* out_size) noexcept {
    // When room was short the caller gets the size to allocate before trying again; on any other
    // status it gets the count the codec says it wrote.
    const vokpak_status s = status_of(r.error);
    *out_size = s == VOKPAK_ERROR_OUTPUT_TOO_SMALL ? needed : r.bytes_written;
    return s;
}

vokpak_status create_stream(vokpak_stream** stream, bool restores) noexcept {
    if (!stream) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *stream = new (std::nothrow) vokpak_stream{restores, {}, {}};
    // The nothrow new stores null on failure, so *stream is overwritten either way and the free
    // call accepts it in both cases. A handle already in it is not freed first.
    return *stream ? VOKPAK_OK : VOKPAK_ERROR_NO_MEMORY;
}

// The C result of a call over samples that needed `needed` bytes or samples of output, which
// wrote `written`.
vokpak_status finish_samples_call(const samples_result& r, std::size_t written, std::size_t needed,
                                  std::size_t* out_size, std::size_t* bad_index) noexcept {
    // written and needed must be in the unit of *out_size: bytes when packing, samples when
    // restoring.
    const vokpak_status s = status_of(r.error);
    *out_size = s == VOKPAK_ERROR_OUTPUT_TOO_SMALL ? needed : written;
    // *bad_index changes only for this status, so the caller must not rely on it after any other.
    if (s == VOKPAK_ERROR_SAMPLE_OUT_OF_RANGE && bad_index) *bad_index = r.bad_index;
    return s;
}

vokpak_status create_sample_stream(vokpak_sample_stream** stream, bool restores) noexcept {
    if (!stream) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *stream = new (std::nothrow) vokpak_sample_stream{restores, {}, {}};
    return *stream ? VOKPAK_OK : VOKPAK_ERROR_NO_MEMORY;
}

std::span<const std::uint16_t> sample_span(const std::uint16_t* samples,
                                           std::size_t count) noexcept {
    return {samples, samples ? count : 0};
}

// capacity counts samples, not bytes, as the length of the span does.
std::span<std::uint16_t> sample_output(std::uint16_t* out, std::size_t capacity) noexcept {
    return {out, out ? capacity : 0};
}

}  // namespace

extern "C" {

const char* vokpak_version(void) {
    return vokpak::version();
}

const char* vokpak_codec_path(void) {
    return vokpak::codec_path_name(vokpak::active_codec_path());
}

uint64_t vokpak_packed_size(uint64_t input_bytes) {
    return vokpak::packed_size(input_bytes);
}

uint64_t vokpak_unpacked_size(uint64_t packed_bytes) {
    return vokpak::unpacked_size(packed_bytes);
}

vokpak_status vokpak_pack(const void* in, size_t in_size, void* out, size_t out_capacity,
                          size_t* out_size) {
    // Checked first, since the lines below write through it; clearing it before the other checks
    // makes a rejected call report 0.
    if (!out_size) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *out_size = 0;
    if (!usable(in, in_size) || !usable(out, out_capacity)) return VOKPAK_ERROR_INVALID_ARGUMENT;
    const buffer_result r = vokpak::pack(input_span(in, in_size), output_span(out, out_capacity));
    // The needed size is worked out on each call that gets this far but used only when the output
    // was too small.
    return finish_buffer_call(r, static_cast<std::size_t>(vokpak::packed_size(in_size)), out_size);
}

vokpak_status vokpak_unpack(const void* in, size_t in_size, void* out, size_t out_capacity,
                            size_t* out_size) {
    if (!out_size) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *out_size = 0;
    if (!usable(in, in_size) || !usable(out, out_capacity)) return VOKPAK_ERROR_INVALID_ARGUMENT;
    // Input must be whole blocks: with a block_size of 36, 70 bytes leave 34 over and are refused
    // before anything is written to out.
    if (in_size % vokpak::block_size != 0) return VOKPAK_ERROR_PARTIAL_UNIT;
    const std::size_t blocks = in_size / vokpak::block_size;
    // Restoring grows the data, so for a huge input the product could wrap to a small size that
    // looks sufficient; it is capped at SIZE_MAX instead. With 36-byte blocks and 48-byte records,
    // 72 bytes are 2 blocks and need 96.
    const std::size_t needed =
        blocks > SIZE_MAX / vokpak::record_size ? SIZE_MAX : blocks * vokpak::record_size;
    const buffer_result r = vokpak::unpack(input_span(in, in_size), output_span(out, out_capacity));
    return finish_buffer_call(r, needed, out_size);
}

const char* vokpak_status_text(vokpak_status status) {
    const auto* k = vokpak::detail::kind_of(status);
    // A number with no row among the failure kinds still gets a text, so C callers may pass a
    // status outside the enumeration.
    return k ? k->c_text : "unknown status";
}

vokpak_status vokpak_packer_create(vokpak_stream** stream) {
    return create_stream(stream, false);
}

vokpak_status vokpak_unpacker_create(vokpak_stream** stream) {
    return create_stream(stream, true);
}

void vokpak_stream_free(vokpak_stream* stream) {
    // Deleting null does nothing, so the handle left by a failed create may be passed here.
    delete stream;
}

size_t vokpak_stream_output_size(const vokpak_stream* stream, size_t in_size) {
    if (!stream) return 0;
    return stream->restores ? stream->unpacker.output_size(in_size)
                            : stream->packer.output_size(in_size);
}

vokpak_status vokpak_stream_update(vokpak_stream* stream, const void* in, size_t in_size, void* out,
                                   size_t out_capacity, size_t* out_size) {
    if (!out_size) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *out_size = 0;
    // stream is tested only after *out_size was cleared, so a call with a null handle also reports
    // 0.
    if (!stream || !usable(in, in_size) || !usable(out, out_capacity))
        return VOKPAK_ERROR_INVALID_ARGUMENT;
    const auto i = input_span(in, in_size);
    const auto o = output_span(out, out_capacity);
    const buffer_result r =
        stream->restores ? stream->unpacker.update(i, o) : stream->packer.update(i, o);
    // The needed size is asked of the stream after update has run on it, so an update refused for
    // want of room must leave the answer of output_size as it was; otherwise the caller would
    // retry with the wrong capacity.
    return finish_buffer_call(r, vokpak_stream_output_size(stream, in_size), out_size);
}

vokpak_status vokpak_stream_finish(vokpak_stream* stream, size_t* trailing_bytes) {
    if (!stream) return VOKPAK_ERROR_INVALID_ARGUMENT;
    // finish hands back a count of what the stream still held, and a nonzero one is still
    // VOKPAK_OK: the caller learns of it only through trailing_bytes.
    const std::size_t held = stream->restores ? stream->unpacker.finish() : stream->packer.finish();
    if (trailing_bytes) *trailing_bytes = held;
    return VOKPAK_OK;
}

vokpak_status vokpak_stream_reset(vokpak_stream* stream) {
    if (!stream) return VOKPAK_ERROR_INVALID_ARGUMENT;
    // Only the member in use is reset; the stream calls never feed the other one.
    if (stream->restores)
        stream->unpacker.reset();
    else
        stream->packer.reset();
    return VOKPAK_OK;
}

vokpak_status vokpak_pack_samples(const uint16_t* samples, size_t count, void* out,
                                  size_t out_capacity, size_t* out_size, size_t* bad_index) {
    if (!out_size) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *out_size = 0;
    // count is in samples and out_capacity in bytes, but the test only compares them with 0, so
    // the unit does not matter.
    if (!usable(samples, count) || !usable(out, out_capacity)) return VOKPAK_ERROR_INVALID_ARGUMENT;
    const samples_result r =
        vokpak::pack_samples(sample_span(samples, count), output_span(out, out_capacity));
    return finish_samples_call(r, r.bytes, vokpak::packed_samples_size(count), out_size, bad_index);
}

vokpak_status vokpak_unpack_samples(const void* in, size_t in_size, uint16_t* out,
                                    size_t out_capacity, size_t* out_count) {
    if (!out_count) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *out_count = 0;
    if (!usable(in, in_size) || !usable(out, out_capacity)) return VOKPAK_ERROR_INVALID_ARGUMENT;
    // Refused before the codec runs, so *out_count stays 0 and out is untouched.
    if (in_size % vokpak::block_size != 0) return VOKPAK_ERROR_PARTIAL_UNIT;
    const samples_result r =
        vokpak::unpack_samples(input_span(in, in_size), sample_output(out, out_capacity));
    // Both figures are samples, not bytes, and this call has no bad index to pass on.
    return finish_samples_call(r, r.samples, vokpak::unpacked_samples_count(in_size), out_count,
                               nullptr);
}

vokpak_status vokpak_sample_packer_create(vokpak_sample_stream** stream) {
    return create_sample_stream(stream, false);
}

vokpak_status vokpak_sample_unpacker_create(vokpak_sample_stream** stream) {
    return create_sample_stream(stream, true);
}

void vokpak_sample_stream_free(vokpak_sample_stream* stream) {
    delete stream;
}

// in_count is in the unit the stream takes: samples for a packer, bytes for an unpacker.
size_t vokpak_sample_stream_output_size(const vokpak_sample_stream* stream, size_t in_count) {
    if (!stream) return 0;
    return stream->restores ? stream->unpacker.output_size(in_count)
                            : stream->packer.output_size(in_count);
}

vokpak_status vokpak_sample_packer_update(vokpak_sample_stream* stream, const uint16_t* samples,
                                          size_t count, void* out, size_t out_capacity,
                                          size_t* out_size, size_t* bad_index) {
    if (!out_size) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *out_size = 0;
    // A handle made for restoring is refused, since its type does not tell the directions apart
    // and its unused packer would otherwise take the samples.
    if (!stream || stream->restores || !usable(samples, count) || !usable(out, out_capacity))
        return VOKPAK_ERROR_INVALID_ARGUMENT;
    const samples_result r =
        stream->packer.update(sample_span(samples, count), output_span(out, out_capacity));
    // output_size is asked after update, with the same dependence on a refused update as in
    // vokpak_stream_update.
    return finish_samples_call(r, r.bytes, stream->packer.output_size(count), out_size, bad_index);
}

vokpak_status vokpak_sample_unpacker_update(vokpak_sample_stream* stream, const void* in,
                                            size_t in_size, uint16_t* out, size_t out_capacity,
                                            size_t* out_count) {
    if (!out_count) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *out_count = 0;
    // The mirror of the packer's test: only a handle with restores set may take packed bytes.
    if (!stream || !stream->restores || !usable(in, in_size) || !usable(out, out_capacity))
        return VOKPAK_ERROR_INVALID_ARGUMENT;
    const samples_result r =
        stream->unpacker.update(input_span(in, in_size), sample_output(out, out_capacity));
    return finish_samples_call(r, r.samples, stream->unpacker.output_size(in_size), out_count,
                               nullptr);
}

vokpak_status vokpak_sample_stream_finish(vokpak_sample_stream* stream, size_t* held) {
    if (!stream) return VOKPAK_ERROR_INVALID_ARGUMENT;
    // finish runs even when held is null, so the stream is finished whether or not the caller
    // wants the count.
    const std::size_t n = stream->restores ? stream->unpacker.finish() : stream->packer.finish();
    if (held) *held = n;
    return VOKPAK_OK;
}

vokpak_status vokpak_sample_stream_reset(vokpak_sample_stream* stream) {
    if (!stream) return VOKPAK_ERROR_INVALID_ARGUMENT;
    // The handle keeps its direction: reset never turns a packer into an unpacker.
    if (stream->restores)
        stream->unpacker.reset();
    else
        stream->packer.reset();
    return VOKPAK_OK;
}

}  // extern "C"
