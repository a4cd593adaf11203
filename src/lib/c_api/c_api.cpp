// The C interface (vokpak/vokpak.h) over the C++ one: version, buffers and streams; the calls
// from file to file are in c_api_file.cpp. Nothing thrown gets past it: the calls that allocate
// catch every exception, and the library throws only when memory runs out.
#include "vokpak/vokpak.h"

#include <new>
#include <span>
#include <variant>

#include "common/failure_kinds.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/buffers.hpp"
#include "vokpak/error.hpp"
#include "vokpak/stream.hpp"
#include "vokpak/version.hpp"

// A C stream is the one converter it was made as.
struct vokpak_stream {
    std::variant<vokpak::packer, vokpak::unpacker> converter;
};

namespace {

using vokpak::buffer_result;

// The C status of an error code of a call over buffers or streams: the library's own by its
// row, and any other (overlapping buffers) an invalid argument.
vokpak_status status_of(const std::error_code& e) noexcept {
    if (!e) return VOKPAK_OK;
    if (e.category() == vokpak::error_category())
        if (const auto* k = vokpak::detail::kind_of(static_cast<vokpak::errc>(e.value())))
            return k->c;
    return VOKPAK_ERROR_INVALID_ARGUMENT;
}

// Whether a pointer and its size make a usable range: only an empty one may be null.
bool usable(const void* p, std::size_t size) noexcept {
    return p != nullptr || size == 0;
}

std::span<const std::uint8_t> input_span(const void* in, std::size_t size) noexcept {
    return {static_cast<const std::uint8_t*>(in), in ? size : 0};
}

std::span<std::uint8_t> output_span(void* out, std::size_t capacity) noexcept {
    return {static_cast<std::uint8_t*>(out), out ? capacity : 0};
}

// The C result of a call over buffers that needed `needed` bytes of output.
vokpak_status finish_buffer_call(const buffer_result& r, std::size_t needed,
                                 std::size_t* out_size) noexcept {
    const vokpak_status s = status_of(r.error);
    *out_size = s == VOKPAK_ERROR_OUTPUT_TOO_SMALL ? needed : r.bytes_written;
    return s;
}

template <class Converter>
vokpak_status create_stream(vokpak_stream** stream) noexcept {
    if (!stream) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *stream = new (std::nothrow) vokpak_stream{Converter{}};
    return *stream ? VOKPAK_OK : VOKPAK_ERROR_NO_MEMORY;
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
    if (!out_size) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *out_size = 0;
    if (!usable(in, in_size) || !usable(out, out_capacity)) return VOKPAK_ERROR_INVALID_ARGUMENT;
    const buffer_result r = vokpak::pack(input_span(in, in_size), output_span(out, out_capacity));
    return finish_buffer_call(r, static_cast<std::size_t>(vokpak::packed_size(in_size)), out_size);
}

vokpak_status vokpak_unpack(const void* in, size_t in_size, void* out, size_t out_capacity,
                            size_t* out_size) {
    if (!out_size) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *out_size = 0;
    if (!usable(in, in_size) || !usable(out, out_capacity)) return VOKPAK_ERROR_INVALID_ARGUMENT;
    if (in_size % vokpak::block_size != 0) return VOKPAK_ERROR_PARTIAL_UNIT;
    const std::size_t blocks = in_size / vokpak::block_size;
    const std::size_t needed =
        blocks > SIZE_MAX / vokpak::record_size ? SIZE_MAX : blocks * vokpak::record_size;
    const buffer_result r = vokpak::unpack(input_span(in, in_size), output_span(out, out_capacity));
    return finish_buffer_call(r, needed, out_size);
}

const char* vokpak_status_text(vokpak_status status) {
    const auto* k = vokpak::detail::kind_of(status);
    return k ? k->c_text : "unknown status";
}

vokpak_status vokpak_packer_create(vokpak_stream** stream) {
    return create_stream<vokpak::packer>(stream);
}

vokpak_status vokpak_unpacker_create(vokpak_stream** stream) {
    return create_stream<vokpak::unpacker>(stream);
}

void vokpak_stream_free(vokpak_stream* stream) {
    delete stream;
}

size_t vokpak_stream_output_size(const vokpak_stream* stream, size_t in_size) {
    if (!stream) return 0;
    return std::visit([&](const auto& s) { return s.output_size(in_size); }, stream->converter);
}

vokpak_status vokpak_stream_update(vokpak_stream* stream, const void* in, size_t in_size, void* out,
                                   size_t out_capacity, size_t* out_size) {
    if (!out_size) return VOKPAK_ERROR_INVALID_ARGUMENT;
    *out_size = 0;
    if (!stream || !usable(in, in_size) || !usable(out, out_capacity))
        return VOKPAK_ERROR_INVALID_ARGUMENT;
    const auto i = input_span(in, in_size);
    const auto o = output_span(out, out_capacity);
    const buffer_result r = std::visit([&](auto& s) { return s.update(i, o); }, stream->converter);
    return finish_buffer_call(r, vokpak_stream_output_size(stream, in_size), out_size);
}

vokpak_status vokpak_stream_finish(vokpak_stream* stream, size_t* trailing_bytes) {
    if (!stream) return VOKPAK_ERROR_INVALID_ARGUMENT;
    const std::size_t held = std::visit([](auto& s) { return s.finish(); }, stream->converter);
    if (trailing_bytes) *trailing_bytes = held;
    return VOKPAK_OK;
}

vokpak_status vokpak_stream_reset(vokpak_stream* stream) {
    if (!stream) return VOKPAK_ERROR_INVALID_ARGUMENT;
    std::visit([](auto& s) { s.reset(); }, stream->converter);
    return VOKPAK_OK;
}

}  // extern "C"
