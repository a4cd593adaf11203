// The bytes of any Python object with the buffer protocol (bytes, bytearray, memoryview, array,
// numpy arrays, mmap), held for as long as the view lives. The object's memory stays in place
// meanwhile, since an exporter refuses to resize while a view is held, so the bytes may be used
// without the interpreter lock.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include <pybind11/pybind11.h>

namespace vokpak_python {

namespace py = pybind11;

class buffer_view {
  public:
    // The bytes of `object`, read only. An object without the buffer protocol raises TypeError,
    // one that cannot give its bytes as one contiguous run raises the exporter's own error
    // (BufferError for a memoryview with a step), as the standard library's modules do.
    explicit buffer_view(py::handle object);

    // The bytes of `object`, to be written: any failure to get them, a read-only buffer among
    // them, raises TypeError "FUNCTION() argument N must be read-write bytes-like object, not
    // TYPE". REQUIRES: `function` a string literal.
    buffer_view(py::handle object, const char* function, int argument);

    buffer_view(const buffer_view&) = delete;
    buffer_view& operator=(const buffer_view&) = delete;
    ~buffer_view() { PyBuffer_Release(&view_); }

    std::size_t size() const noexcept { return static_cast<std::size_t>(view_.len); }
    std::span<const std::uint8_t> bytes() const noexcept {
        return {static_cast<const std::uint8_t*>(view_.buf), size()};
    }
    // REQUIRES: made by the writable constructor.
    std::span<std::uint8_t> writable_bytes() const noexcept {
        return {static_cast<std::uint8_t*>(view_.buf), size()};
    }

  private:
    Py_buffer view_{};
};

}  // namespace vokpak_python
