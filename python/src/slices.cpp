// vokpak._unpack_slice and _unpack_slice_into, under vokpak.VokpakFile's reads: the restored
// bytes of whole blocks from a byte inside the first record on, straight into their destination,
// so that a read at any position costs no copy beyond the restoring itself; _bytes_to_fill, the
// result of a large read, restored into piece by piece.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "buffer_view.hpp"
#include "module_parts.hpp"
#include "vokpak/block_codec.hpp"

namespace vokpak_python {

namespace {

// Restores out.size() bytes of the records of `blocks`, from byte `skip` of the first on.
// REQUIRES: skip < record_size, skip + out.size() <= the records' bytes, no overlap.
void restore_slice(std::span<const std::uint8_t> blocks, std::size_t skip,
                   std::span<std::uint8_t> out) noexcept {
    std::array<std::uint8_t, vokpak::record_size> record{};
    const std::uint8_t* in = blocks.data();
    std::uint8_t* to = out.data();
    std::size_t left = out.size();
    if (skip > 0 && left > 0) {
        vokpak::unpack_records(in, 1, record.data());
        const std::size_t n = std::min(left, vokpak::record_size - skip);
        std::memcpy(to, record.data() + skip, n);
        in += vokpak::block_size;
        to += n;
        left -= n;
    }
    const std::size_t whole = left / vokpak::record_size;
    vokpak::unpack_records(in, whole, to);
    in += whole * vokpak::block_size;
    to += whole * vokpak::record_size;
    left -= whole * vokpak::record_size;
    if (left > 0) {
        vokpak::unpack_records(in, 1, record.data());
        std::memcpy(to, record.data(), left);
    }
}

void require_slice(const buffer_view& blocks, std::size_t skip, std::size_t size) {
    if (blocks.size() % vokpak::block_size != 0)
        throw py::value_error("the packed bytes are not whole blocks");
    if (skip >= vokpak::record_size) throw py::value_error("skip must be below 48");
    if (skip + size > blocks.size() / vokpak::block_size * vokpak::record_size)
        throw py::value_error("the slice ends past the blocks' records");
}

py::bytes unpack_slice(py::handle data, std::size_t skip, std::size_t size) {
    const buffer_view blocks(data);
    require_slice(blocks, skip, size);
    py::bytes out = new_bytes(size);
    {
        const unlocked_if_large unlocked(size);
        restore_slice(blocks.bytes(), skip, contents(out));
    }
    return out;
}

std::size_t unpack_slice_into(py::handle data, std::size_t skip, py::handle out) {
    const buffer_view blocks(data);
    const buffer_view to(out, "_unpack_slice_into", 3);
    require_slice(blocks, skip, to.size());
    {
        const unlocked_if_large unlocked(to.size());
        restore_slice(blocks.bytes(), skip, to.writable_bytes());
    }
    return to.size();
}

// Makes the pages of a large new buffer present in one call where the system offers it, rather
// than one fault at a time as the restoring first writes each: reading into a fresh result of
// many pages otherwise costs more in faults than in restoring.
void prefault(std::span<std::uint8_t> buffer) noexcept {
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t large = std::size_t{4} << 20;
    if (buffer.size() < large) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(buffer.data()) + page - 1) / page * page;
    const auto end =
        (reinterpret_cast<std::uintptr_t>(buffer.data()) + buffer.size()) / page * page;
    // Where the system has no such advice (before Linux 5.14), the faults come as they would.
    if (end > start)
        (void)::madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#else
    (void)buffer;
#endif
}

// A new bytes object of `size` bytes with a writable view of its memory, for a read that restores
// straight into the bytes it returns. The view holds no reference: the caller keeps the bytes,
// fills them through the view, and releases the view before anything else sees the bytes.
py::tuple bytes_to_fill(std::size_t size) {
    py::bytes out = new_bytes(size);
    prefault(contents(out));
    PyObject* view = PyMemoryView_FromMemory(PyBytes_AS_STRING(out.ptr()),
                                             static_cast<Py_ssize_t>(size), PyBUF_WRITE);
    if (view == nullptr) throw py::error_already_set();
    return py::make_tuple(out, py::reinterpret_steal<py::object>(view));
}

// Reads packed bytes with `readinto` into `scratch`, whose first `held` bytes (less than a block)
// are read already, and restores its whole blocks into `out`, a whole number of records, until
// out is full, the file ends or a non-blocking file has nothing ready (readinto gives None):
// (restored bytes written, bytes held at scratch's start after, how it stopped: "full",
// "ended", "not ready", or the exception readinto raised, the progress kept). A piece of
// scratch stays in the processor's cache between the read and the restoring.
py::tuple restore_reading(py::object readinto, py::handle scratch, std::size_t held,
                          py::handle out) {
    const buffer_view to(out, "_restore_reading", 4);
    if (to.size() % vokpak::record_size != 0) throw py::value_error("out must be whole records");
    py::object view = py::reinterpret_steal<py::object>(PyMemoryView_FromObject(scratch.ptr()));
    if (!view) throw py::error_already_set();
    const buffer_view in(scratch, "_restore_reading", 2);
    if (held >= vokpak::block_size || in.size() < vokpak::block_size)
        throw py::value_error("held must be below a block, and scratch at least one");
    const std::size_t room = in.size() / vokpak::block_size * vokpak::block_size;
    std::uint8_t* const piece = in.writable_bytes().data();
    std::uint8_t* const into = to.writable_bytes().data();
    std::size_t done = 0;
    py::object how = py::str("full");
    while (done < to.size()) {
        const std::size_t want =
            std::min(room, (to.size() - done) / vokpak::record_size * vokpak::block_size);
        py::object got;
        try {
            got = readinto(
                view[py::slice(static_cast<py::ssize_t>(held), static_cast<py::ssize_t>(want), 1)]);
        } catch (py::error_already_set& e) {
            how = e.value();
            break;
        }
        if (got.is_none()) {
            how = py::str("not ready");
            break;
        }
        const std::size_t n = got.cast<std::size_t>();
        if (n == 0) {
            how = py::str("ended");
            break;
        }
        held += n;
        const std::size_t blocks = held / vokpak::block_size;
        {
            const unlocked_if_large unlocked(blocks * vokpak::block_size);
            vokpak::unpack_records(piece, blocks, into + done);
        }
        done += blocks * vokpak::record_size;
        const std::size_t rest = held - blocks * vokpak::block_size;
        std::memmove(piece, piece + blocks * vokpak::block_size, rest);
        held = rest;
    }
    view.attr("release")();
    return py::make_tuple(done, held, how);
}

}  // namespace

void add_slice_calls(py::module_& m) {
    m.def("_unpack_slice", &unpack_slice, py::arg("data"), py::arg("skip"), py::arg("size"),
          py::pos_only(),
          "_unpack_slice(data, skip, size, /)\n--\n\n"
          "The size restored bytes of the whole blocks data from byte skip (below 48) of\n"
          "their first record on, as bytes.");
    m.def("_unpack_slice_into", &unpack_slice_into, py::arg("data"), py::arg("skip"),
          py::arg("out"), py::pos_only(),
          "_unpack_slice_into(data, skip, out, /)\n--\n\n"
          "As _unpack_slice(), into every byte of the writable buffer out; returns its size.");
    m.def("_restore_reading", &restore_reading, py::arg("readinto"), py::arg("scratch"),
          py::arg("held"), py::arg("out"), py::pos_only(),
          "_restore_reading(readinto, scratch, held, out, /)\n--\n\n"
          "Reads packed bytes with readinto into scratch, after the held bytes there, and\n"
          "restores its whole blocks into out (whole records) until out is full, the file\n"
          "ends or nothing is ready: (bytes restored, bytes held after, \"full\", \"ended\",\n"
          "\"not ready\" or the exception readinto raised).");
    m.def("_bytes_to_fill", &bytes_to_fill, py::arg("size"), py::pos_only(),
          "_bytes_to_fill(size, /)\n--\n\n"
          "A new bytes object of size bytes and a writable memoryview of them, to be filled\n"
          "and released before the bytes are used.");
}

}  // namespace vokpak_python
