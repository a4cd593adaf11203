// vokpak.pack, unpack, pack_into and unpack_into: a whole buffer at once, over the library's
// calls on spans.
#include <string>

#include "buffer_view.hpp"
#include "module_parts.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/buffers.hpp"
#include "vokpak/error.hpp"

namespace vokpak_python {

namespace {

using span_call = vokpak::buffer_result (*)(std::span<const std::uint8_t>,
                                            std::span<std::uint8_t>) noexcept;

// Packed data is whole blocks: unpacking refuses anything else rather than drop its end.
void require_whole_blocks(std::size_t size) {
    // A size of 72 passes as two blocks, 80 leaves 8 over and raises, and 0 passes and restores to
    // empty bytes.
    if (size % vokpak::block_size != 0)
        raise_partial_unit("not packed data (its size, " + std::to_string(size) +
                           " bytes, is not a multiple of 36)");
}

// `out_size` must be exactly what `convert` writes for this input: the object is returned at that
// length and never trimmed, so a larger size would hand uninitialized bytes to Python.
py::bytes convert_to_bytes(span_call convert, const buffer_view& in, std::size_t out_size) {
    py::bytes out = new_bytes(out_size);
    vokpak::buffer_result r;
    {
        // Only the conversion runs in this scope. Making `out` before it and raising after it need
        // the interpreter lock, which the end of the scope takes back. Until the return no other
        // thread has `out`, so it can be filled unlocked.
        const unlocked_if_large unlocked(in.size());
        r = convert(in.bytes(), contents(out));
    }
    bytes_written_or_raise(r, out_size, out_size);
    return out;
}

// `needed` serves only the error message; whether `out` is large enough is decided by `convert`,
// from the spans it gets.
std::size_t convert_into(span_call convert, const buffer_view& in, const buffer_view& out,
                         std::size_t needed) {
    vokpak::buffer_result r;
    {
        const unlocked_if_large unlocked(in.size());
        // The whole of `out` is passed even when it is longer than needed, so the count returned
        // comes from the result and not from the buffer's size.
        r = convert(in.bytes(), out.writable_bytes());
    }
    return bytes_written_or_raise(r, needed, out.size());
}

py::bytes pack(py::handle data) {
    const buffer_view in(data);
    // For 100 bytes of data this asks for 72: two whole records take 96 bytes, and the last 4 are
    // not packed.
    return convert_to_bytes(&vokpak::pack, in, vokpak::packed_size(in.size()));
}

py::bytes unpack(py::handle data) {
    const buffer_view in(data);
    require_whole_blocks(in.size());
    return convert_to_bytes(&vokpak::unpack, in, vokpak::unpacked_size(in.size()));
}

std::size_t pack_into(py::handle data, py::handle out) {
    const buffer_view in(data);
    // Both views live until the call returns, so neither buffer can be resized while the
    // conversion runs unlocked. The 2 is the position of `out` in the Python call, for the error
    // text.
    const buffer_view to(out, "pack_into", 2);
    return convert_into(&vokpak::pack, in, to, vokpak::packed_size(in.size()));
}

std::size_t unpack_into(py::handle data, py::handle out) {
    const buffer_view in(data);
    const buffer_view to(out, "unpack_into", 2);
    // Checked before the conversion, so a ragged size leaves `out` untouched; checked after both
    // views, so a read-only `out` raises TypeError first.
    require_whole_blocks(in.size());
    return convert_into(&vokpak::unpack, in, to, vokpak::unpacked_size(in.size()));
}

}  // namespace

py::bytes new_bytes(std::size_t size) {
    // More than a bytes object can hold (restoring over 3/4 of the address space on a 32-bit
    // system) is memory that cannot be had.
    if (size > static_cast<std::size_t>(PY_SSIZE_T_MAX)) {
        PyErr_NoMemory();
        throw py::error_already_set();
    }
    // A null source leaves the bytes uninitialized, so the caller has to fill all of them. For
    // size 0 Python gives its shared empty object, which has nothing to fill.
    PyObject* b = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (!b) throw py::error_already_set();
    // The call above returned a new reference; stealing hands it to the py::bytes without counting
    // it twice, which would leak the object.
    return py::reinterpret_steal<py::bytes>(b);
}

std::size_t bytes_written_or_raise(const vokpak::buffer_result& result, std::size_t needed,
                                   std::size_t given) {
    // An unset error means success, also when 0 bytes were written, as for data shorter than one
    // unit.
    if (!result.error) return result.bytes_written;
    if (result.error == vokpak::errc::output_too_small)
        throw py::value_error("output buffer too small: " + std::to_string(needed) +
                              " bytes needed, " + std::to_string(given) + " given");
    if (result.error == std::errc::invalid_argument)
        throw py::value_error("the output buffer overlaps the input");
    throw py::value_error(result.error.message());
}

// Signatures are written by hand in the docstrings, so a changed parameter or py::pos_only() has
// to be matched there, the slash included.
void add_buffer_calls(py::module_& m) {
    m.def("pack", &pack, py::arg("data"), py::pos_only(),
          "pack(data, /)\n--\n\n"
          "Packs every whole 48-byte record of data into its 36-byte block and returns the\n"
          "blocks as bytes. Bytes after the last whole record (0 to 47) are not packed.\n\n"
          "data is any object with the buffer protocol and one contiguous run of bytes\n"
          "(bytes, bytearray, memoryview, array.array, a numpy array); it is read as its raw\n"
          "bytes, whatever its item type. Anything else raises TypeError.");
    m.def("unpack", &unpack, py::arg("data"), py::pos_only(),
          "unpack(data, /)\n--\n\n"
          "Restores every 36-byte block of data to its 48-byte record and returns the records\n"
          "as bytes: the first byte of every pair exact, the high half of every second byte in\n"
          "place and its low half 0.\n\n"
          "data is any object with the buffer protocol, as for pack(). A size that is not a\n"
          "whole number of blocks raises PartialUnitError, a ValueError.");
    m.def("pack_into", &pack_into, py::arg("data"), py::arg("out"), py::pos_only(),
          "pack_into(data, out, /)\n--\n\n"
          "Packs every whole record of data, as pack() does, into the start of the writable\n"
          "buffer out, and returns the bytes written: packed_size(len(data)) for bytes data.\n"
          "The rest of out is left as it was.\n\n"
          "An out smaller than that, or one that shares memory with data, raises ValueError\n"
          "and writes nothing; a read-only or non-buffer out raises TypeError.");
    m.def("unpack_into", &unpack_into, py::arg("data"), py::arg("out"), py::pos_only(),
          "unpack_into(data, out, /)\n--\n\n"
          "Restores every block of data, as unpack() does, into the start of the writable\n"
          "buffer out, and returns the bytes written: unpacked_size(len(data)) for bytes data.\n"
          "The rest of out is left as it was.\n\n"
          "A size that is not a whole number of blocks raises PartialUnitError; an out too\n"
          "small or sharing memory with data raises ValueError; a read-only or non-buffer out\n"
          "raises TypeError. On any error nothing is written.");
}

}  // namespace vokpak_python
