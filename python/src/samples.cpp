// vokpak.pack_samples and unpack_samples over buffers of uint16 samples, and the chunk calls
// under vokpak.numcodecs' codec (_encode_chunk, _decode_chunk, chunk_info).
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "buffer_view.hpp"
#include "module_parts.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/chunk.hpp"
#include "vokpak/error.hpp"
#include "vokpak/samples.hpp"

namespace vokpak_python {

namespace {

// Whether a buffer's struct format is one native-order unsigned 16-bit integer.
bool native_uint16(const char* format) {
    // A null format means unsigned bytes in the buffer protocol, so it is treated as "B" and
    // refused.
    const std::string_view f = format ? format : "B";
    // These spellings all use the machine's own byte order; the caller checks the item size
    // separately.
    if (f == "H" || f == "@H" || f == "=H") return true;
    // A format with an explicit byte order passes only where that order is the machine's own: "<H"
    // on little-endian, ">H" and the network-order "!H" on big-endian. The samples are read as
    // plain uint16 values and are not byte-swapped here.
    if constexpr (std::endian::native == std::endian::little) return f == "<H";
    return f == ">H" || f == "!H";
}

// The samples of a buffer of native-order uint16 items, all its items in C order (a numpy
// array of any shape, array.array("H"), memoryview.cast("H")), read only or to be written.
// Any other buffer raises TypeError naming its format, as does a read-only one to be written;
// a buffer that is not C-contiguous raises the exporter's own error.
class samples_view {
  public:
    // A constructor that throws never gets its destructor run, so each failure after a successful
    // PyObject_GetBuffer has to release the view by hand before raising.
    samples_view(py::handle object, const char* function, const char* argument, bool writable) {
        const int flags = PyBUF_C_CONTIGUOUS | PyBUF_FORMAT;
        if (PyObject_GetBuffer(object.ptr(), &view_, flags | (writable ? PyBUF_WRITABLE : 0)) !=
            0) {
            // Exporters say "read-only" in errors of their own choice (numpy a ValueError): a
            // buffer that a read would take is read-only, anything else fails as it says.
            if (!writable) throw py::error_already_set();
            // The first error is dropped and the request repeated without PyBUF_WRITABLE. If that
            // succeeds, only write access was lacking and TypeError is raised; if it fails, the
            // exporter's second error goes to the caller.
            PyErr_Clear();
            if (PyObject_GetBuffer(object.ptr(), &view_, flags) != 0) throw py::error_already_set();
            PyBuffer_Release(&view_);
            PyErr_Format(PyExc_TypeError,
                         "%s() argument '%s' must be a writable buffer, not %.200s", function,
                         argument, Py_TYPE(object.ptr())->tp_name);
            throw py::error_already_set();
        }
        if (view_.itemsize != 2 || !native_uint16(view_.format)) {
            // The format string belongs to the exporter's view, so it is copied before the release
            // and the message is built from the copy.
            const std::string format = view_.format ? view_.format : "B";
            PyBuffer_Release(&view_);
            PyErr_Format(PyExc_TypeError,
                         "%s() argument '%s' must hold native-order uint16 samples (a numpy "
                         "uint16 array, array.array('H')), not items of format '%s'",
                         function, argument, format.c_str());
            throw py::error_already_set();
        }
    }
    // Each object owns one acquired Py_buffer; a copy would release the same view twice.
    samples_view(const samples_view&) = delete;
    samples_view& operator=(const samples_view&) = delete;
    ~samples_view() { PyBuffer_Release(&view_); }

    // The length is in bytes, not items. The constructor admits only 2-byte items, so halving it
    // gives the exact sample count.
    std::size_t bytes() const noexcept { return static_cast<std::size_t>(view_.len); }
    // Whether the buffer's own first `count` bytes (not a copy of them) share memory with
    // `other`: a copy hides an overlap from the library's own check.
    bool overlaps(std::span<const std::uint8_t> other, std::size_t count) const noexcept {
        // The addresses are compared as integers because ordering pointers into unrelated objects
        // has no specified result in C++.
        const auto a = reinterpret_cast<std::uintptr_t>(view_.buf);
        const auto b = reinterpret_cast<std::uintptr_t>(other.data());
        // Both ranges are half-open and measured in bytes, so neighbours do not overlap: with a =
        // 100, count = 96 and b = 196, the test b < a + count is false. Empty ranges are excluded
        // first, since an empty one lying inside the other would otherwise pass both comparisons.
        return count != 0 && !other.empty() && a < b + other.size() && b < a + count;
    }
    // The samples, read in place where the memory is aligned for them; otherwise (a view from
    // an odd byte of a buffer) a copy made here.
    std::span<const std::uint16_t> samples() { return {aligned(), bytes() / 2}; }
    // For a misaligned buffer this span points into copy_, so results reach the caller's memory
    // only once written() is called.
    std::span<std::uint16_t> writable() { return {aligned(), bytes() / 2}; }
    // Copies the samples written through writable() back, where they went to a copy.
    void written(std::size_t count) {
        // An empty copy_ means the samples were written in place and nothing is left to do. Only
        // the first `count` samples are copied, so the rest of a longer buffer keeps its contents;
        // memcpy is used because the destination is misaligned.
        if (!copy_.empty()) std::memcpy(view_.buf, copy_.data(), 2 * count);
    }

  private:
    std::uint16_t* aligned() {
        if (reinterpret_cast<std::uintptr_t>(view_.buf) % alignof(std::uint16_t) == 0)
            return static_cast<std::uint16_t*>(view_.buf);
        // The copy is made once. Later calls return the same storage, so they neither discard
        // samples already written there nor invalidate spans handed out earlier.
        if (copy_.empty()) {
            copy_.resize(bytes() / 2);
            std::memcpy(copy_.data(), view_.buf, bytes());
        }
        return copy_.data();
    }

    Py_buffer view_{};
    // Filled only for a misaligned buffer; written() relies on it being empty otherwise.
    std::vector<std::uint16_t> copy_;
};

[[noreturn]] void raise_out_of_range(std::size_t index, std::uint16_t value) {
    throw py::value_error("sample " + std::to_string(index) + " is " + std::to_string(value) +
                          ", over the 4095 that 12 bits hold");
}

py::bytes pack_samples(py::handle data) {
    // This view lives until the function returns, so the exporter's memory stays held while the
    // interpreter lock is given up below.
    samples_view in(data, "pack_samples", "samples", false);
    const auto samples = in.samples();
    // Checked before anything is allocated: 50 samples leave 2 over and are refused, while 0
    // samples pass and give empty bytes.
    if (samples.size() % vokpak::samples_per_record != 0)
        throw py::value_error(
            "pack_samples() packs whole records of 24 samples: " + std::to_string(samples.size()) +
            " samples leave " + std::to_string(samples.size() % vokpak::samples_per_record) +
            " over");
    // The division is exact after the check above: 48 samples are 2 records, hence 72 bytes.
    py::bytes out = new_bytes(samples.size() / vokpak::samples_per_record * vokpak::block_size);
    vokpak::samples_result r;
    {
        // The inner scope takes the interpreter lock back before the result is examined, so
        // exceptions are raised and Python objects dropped with it held.
        const unlocked_if_large unlocked(in.bytes());
        r = vokpak::pack_samples(samples, contents(out));
    }
    if (r.error == vokpak::errc::sample_out_of_range) raise_out_of_range(r.bad_index, r.bad_value);
    if (r.error) throw py::value_error(r.error.message());
    return out;
}

py::object unpack_samples(py::handle data, py::object out) {
    const buffer_view in(data);
    if (in.size() % vokpak::block_size != 0)
        raise_partial_unit("not packed samples (their size, " + std::to_string(in.size()) +
                           " bytes, is not a multiple of 36)");
    // For example, 72 packed bytes are 2 blocks and give 48 samples.
    const std::size_t n = in.size() / vokpak::block_size * vokpak::samples_per_record;
    // numpy is imported only when no destination was given. The new array then goes through the
    // same checks as a caller's buffer.
    if (out.is_none())
        out = py::module_::import("numpy").attr("empty")(n, py::arg("dtype") = "uint16");
    samples_view to(out, "unpack_samples", "out", true);
    const auto samples = to.writable();
    // A longer buffer is accepted; first(n) below confines the library to the samples needed.
    if (samples.size() < n)
        throw py::value_error("out too small: " + std::to_string(n) + " samples needed, " +
                              std::to_string(samples.size()) + " given");
    vokpak::samples_result r;
    {
        const unlocked_if_large unlocked(in.size());
        r = vokpak::unpack_samples(in.bytes(), samples.first(n));
    }
    // The library compares the memory it is given, which for a misaligned out is the private copy,
    // so it can succeed although the caller's buffer overlaps the input. The second test looks at
    // the real buffer, and it has to come before written() so that a refused call leaves out
    // unchanged.
    if (r.error == std::errc::invalid_argument || (!r.error && to.overlaps(in.bytes(), 2 * n)))
        throw py::value_error("out shares memory with the packed samples");
    if (r.error) throw py::value_error(r.error.message());
    to.written(n);
    return out;
}

// A chunk's bytes refused, in the words of the library's row.
[[noreturn]] void raise_bad_chunk(const std::error_code& e) {
    throw py::value_error(e.message());
}

py::bytes encode_chunk(py::handle data) {
    samples_view in(data, "_encode_chunk", "samples", false);
    const auto samples = in.samples();
    // The encoded length is known only from the result, so the bytes object is allocated at the
    // upper bound and shortened afterwards.
    py::bytes out = new_bytes(vokpak::chunk_bound(samples.size()));
    vokpak::chunk_result r;
    {
        const unlocked_if_large unlocked(in.bytes());
        r = vokpak::encode_chunk(samples, contents(out));
    }
    if (r.error) throw py::value_error(r.error.message());
    if (r.bytes != contents(out).size()) {
        // _PyBytes_Resize needs the sole reference and may move the object. Ownership is therefore
        // taken out of `out` first; on failure the call has already freed the object and set b to
        // null, so nothing remains to release.
        PyObject* b = out.release().ptr();
        if (_PyBytes_Resize(&b, static_cast<Py_ssize_t>(r.bytes)) != 0)
            throw py::error_already_set();
        out = py::reinterpret_steal<py::bytes>(b);
    }
    return out;
}

// The checks after decoding run in a set order: a malformed chunk, too little room, shared memory,
// anything else. Only then are samples copied back to a misaligned out.
std::size_t decode_chunk(py::handle chunk, py::handle out) {
    const buffer_view in(chunk);
    samples_view to(out, "_decode_chunk", "out", true);
    vokpak::chunk_result r;
    {
        const unlocked_if_large unlocked(in.size());
        r = vokpak::decode_chunk(in.bytes(), to.writable());
    }
    if (r.error == vokpak::errc::bad_chunk) raise_bad_chunk(r.error);
    // Malformed chunks have been refused above, so the header is read again here just to name the
    // sample count needed.
    if (r.error == vokpak::errc::output_too_small)
        throw py::value_error(
            "out too small: " + std::to_string(vokpak::chunk_info(in.bytes()).header.samples) +
            " samples needed, " + std::to_string(to.writable().size()) + " given");
    // This overlap test covers only the bytes decoded into: 24 samples occupy 48 bytes, so a chunk
    // starting at byte 48 of out does not count as overlapping here.
    if (r.error == std::errc::invalid_argument ||
        (!r.error && to.overlaps(in.bytes(), 2 * r.samples)))
        throw py::value_error("out shares memory with the chunk");
    if (r.error) throw py::value_error(r.error.message());
    to.written(r.samples);
    return r.samples;
}

py::tuple chunk_info(py::handle chunk) {
    const buffer_view in(chunk);
    const vokpak::chunk_info_result r = vokpak::chunk_info(in.bytes());
    if (r.error) raise_bad_chunk(r.error);
    return py::make_tuple(r.header.mode == vokpak::chunk_mode::raw ? "raw" : "packed",
                          r.header.samples);
}

}  // namespace

void add_sample_calls(py::module_& m) {
    m.attr("SAMPLES_PER_RECORD") = vokpak::samples_per_record;
    // The text before "--" is in the form CPython reads as a signature, and it is written by hand,
    // so it must be changed together with the py::arg list.
    m.def("pack_samples", &pack_samples, py::arg("samples"), py::pos_only(),
          "pack_samples(samples, /)\n--\n\n"
          "Packs 12-bit samples into blocks and returns them as bytes: every 24 samples make\n"
          "one 36-byte block, the same bytes that pack() gives for the samples as big-endian\n"
          "16-bit words shifted left by 4.\n\n"
          "samples is a C-contiguous buffer of native-order uint16 (a numpy uint16 array of any\n"
          "shape, array.array('H')), its samples taken in C order; other items raise TypeError.\n"
          "A count that is not a multiple of 24, or a sample over 4095, raises ValueError (the\n"
          "latter naming the index and value of the first such sample) and packs nothing. Large\n"
          "inputs are packed without the interpreter lock.");
    // `out` comes after py::pos_only(), so it can be passed by keyword, while `blocks` cannot. Its
    // None default selects the numpy branch.
    m.def("unpack_samples", &unpack_samples, py::arg("blocks"), py::pos_only(),
          py::arg("out") = py::none(),
          "unpack_samples(blocks, /, out=None)\n--\n\n"
          "Restores the 12-bit samples of blocks (any bytes-like object), 24 samples for every\n"
          "36 bytes, and returns them: into a new numpy uint16 array when out is None (numpy\n"
          "then must be installed), or into the first samples of out, a writable C-contiguous\n"
          "buffer of native-order uint16, which is returned.\n\n"
          "A size that is not a whole number of blocks raises PartialUnitError, a ValueError;\n"
          "an out with too little room or sharing memory with blocks raises ValueError, one\n"
          "read-only or of another item type TypeError; on any error nothing is written. Large\n"
          "inputs are restored without the interpreter lock.");
    m.def("_encode_chunk", &encode_chunk, py::arg("samples"), py::pos_only(),
          "_encode_chunk(samples, /)\n--\n\n"
          "The chunk of any number of uint16 samples (a buffer as for pack_samples()), as bytes:\n"
          "packed where every sample is at most 4095, raw otherwise.");
    m.def("_decode_chunk", &decode_chunk, py::arg("chunk"), py::arg("out"), py::pos_only(),
          "_decode_chunk(chunk, out, /)\n--\n\n"
          "Decodes a chunk into the first samples of out (a writable uint16 buffer) and returns\n"
          "its sample count; bytes that are no whole chunk raise ValueError.");
    m.def("chunk_info", &chunk_info, py::arg("chunk"), py::pos_only(),
          "chunk_info(chunk, /)\n--\n\n"
          "The mode (\"packed\" or \"raw\") and sample count of a chunk that the codec\n"
          "vokpak12 wrote, as a tuple; bytes that are no whole chunk raise ValueError.");
}

}  // namespace vokpak_python
