// What the parts of the extension module vokpak._vokpak share: the calls that add each part's
// functions and classes, new bytes objects to convert into, the errors of a refused conversion,
// and when a conversion runs without the interpreter lock.
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <typeinfo>

#include <pybind11/pybind11.h>

#include "vokpak/buffers.hpp"

namespace vokpak_python {

namespace py = pybind11;

// pack, unpack, pack_into and unpack_into (buffers.cpp).
void add_buffer_calls(py::module_& m);
// Packer and Unpacker (streams.cpp).
void add_streams(py::module_& m);
// _pack_file and _unpack_file, under the Python functions of vokpak._files (files.cpp).
void add_file_calls(py::module_& m);
// _unpack_slice and _unpack_slice_into, under vokpak.VokpakFile's reads (slices.cpp).
void add_slice_calls(py::module_& m);
// _OutputFile, under vokpak.VokpakFile's writes on a name (output_file.cpp).
void add_output_file(py::module_& m);
// pack_samples, unpack_samples and the chunk calls under vokpak.numcodecs (samples.cpp).
void add_sample_calls(py::module_& m);

// Takes the exception classes of vokpak._errors, once, when the module is imported.
void load_errors();
// Raises vokpak.PartialUnitError, a ValueError, with `message`. REQUIRES: load_errors() done.
[[noreturn]] void raise_partial_unit(const std::string& message);

// Raises ValueError for a conversion that refused its buffers (an output of `given` bytes,
// smaller than the `needed`, or one overlapping the input); returns the bytes written otherwise.
std::size_t bytes_written_or_raise(const vokpak::buffer_result& result, std::size_t needed,
                                   std::size_t given);

// A new bytes object of `size` bytes, to be filled before anything else sees it.
py::bytes new_bytes(std::size_t size);
inline std::span<std::uint8_t> contents(const py::bytes& b) noexcept {
    return {reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(b.ptr())),
            static_cast<std::size_t>(PyBytes_GET_SIZE(b.ptr()))};
}

// Input of this many bytes or more is converted without the interpreter lock, so that other
// threads run meanwhile; below it, giving the lock up and taking it back costs a large share of
// the conversion itself.
inline constexpr std::size_t unlocked_input_bytes = 64 * 1024;

// Gives up the interpreter lock for its lifetime when `input_bytes` reach unlocked_input_bytes.
class unlocked_if_large {
  public:
    explicit unlocked_if_large(std::size_t input_bytes) {
        if (input_bytes >= unlocked_input_bytes) release_.emplace();
    }

  private:
    std::optional<py::gil_scoped_release> release_;
};

// Takes `mutex`, giving up the interpreter lock while it waits: a thread that holds `mutex`
// without the interpreter lock can always take the interpreter's back.
inline std::unique_lock<std::mutex> lock_letting_python_run(std::mutex& mutex) {
    std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        const py::gil_scoped_release unlocked;
        lock.lock();
    }
    return lock;
}

// The C++ object that `self` holds. An object that __new__ made alone, or whose __init__ failed,
// holds none, and its storage was never made one: TypeError, before anything touches it.
template <class Object>
Object& initialised(py::handle self) {
    const py::detail::type_info* type = py::detail::get_type_info(typeid(Object));
    if (!PyObject_TypeCheck(self.ptr(), type->type)) {
        throw py::type_error(std::string("descriptor requires a '") + type->type->tp_name +
                             "' object");
    }
    auto* instance = reinterpret_cast<py::detail::instance*>(self.ptr());
    py::detail::value_and_holder held = instance->get_value_and_holder(type, false);
    if (!held || !held.holder_constructed()) {
        throw py::type_error(std::string(type->type->tp_name) +
                             " object is not initialised: __init__() was not called, or failed");
    }
    return *held.value_ptr<Object>();
}

}  // namespace vokpak_python
