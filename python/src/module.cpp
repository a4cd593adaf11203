// The extension module vokpak._vokpak, which the package vokpak presents: the buffer calls, the
// streams, the file calls, the version and the codec path, over the static library.
#include <string>

#include "module_parts.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/version.hpp"

namespace vokpak_python {

namespace {

// vokpak.PartialUnitError, from vokpak._errors; held for the life of the process.
PyObject* partial_unit_error = nullptr;

// Every path the library knows, in the order of its list, fastest first: "a", "b" or "c".
std::string codec_path_names() {
    const auto paths = vokpak::codec_paths();
    std::string text;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) text += i + 1 == paths.size() ? " or " : ", ";
        text += std::string("\"") + vokpak::codec_path_name(paths[i]) + "\"";
    }
    return text;
}

}  // namespace

void load_errors() {
    partial_unit_error =
        py::object(py::module_::import("vokpak._errors").attr("PartialUnitError")).release().ptr();
}

void raise_partial_unit(const std::string& message) {
    PyErr_SetString(partial_unit_error, message.c_str());
    throw py::error_already_set();
}

}  // namespace vokpak_python

PYBIND11_MODULE(_vokpak, m) {
    namespace py = pybind11;
    using namespace vokpak_python;
    // Every docstring starts with its own signature, in the form that inspect.signature reads.
    py::options options;
    options.disable_function_signatures();

    m.doc() = "The vokpak library's calls; the package vokpak presents them.";
    load_errors();
    m.attr("__version__") = vokpak::version();
    m.attr("RECORD_SIZE") = vokpak::record_size;
    m.attr("BLOCK_SIZE") = vokpak::block_size;
    static const std::string codec_path_doc =
        "codec_path()\n--\n\n"
        "The name of the codec path that packs and "
        "restores on this processor: " +
        codec_path_names() + " (the same bytes on every path).";
    m.def(
        "codec_path", [] { return vokpak::codec_path_name(vokpak::active_codec_path()); },
        codec_path_doc.c_str());
    add_buffer_calls(m);
    add_streams(m);
    add_file_calls(m);
    add_slice_calls(m);
    add_output_file(m);
    add_sample_calls(m);
}
