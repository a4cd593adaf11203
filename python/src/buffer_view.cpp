/*
 * Each constructor asks the object for its buffer and throws when that fails; a constructor that
 * throws runs no destructor, so PyBuffer_Release only sees views that were obtained.
 */
#include "buffer_view.hpp"

namespace vokpak_python {

buffer_view::buffer_view(py::handle object) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
}

buffer_view::buffer_view(py::handle object, const char* function, int argument) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_WRITABLE) != 0) {
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError,
                     "%s() argument %d must be read-write bytes-like object, not %.200s", function,
                     argument, Py_TYPE(object.ptr())->tp_name);
        throw py::error_already_set();
    }
}

}  // namespace vokpak_python
