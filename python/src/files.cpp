// vokpak._pack_file and _unpack_file, the file calls under vokpak.pack_file and unpack_file:
// each runs without the interpreter lock and gives its result as a tuple (status, error,
// bytes_read, records, bytes_written), which the Python layer turns into a result or the
// exception a Python user expects.
#include <string>

#include "module_parts.hpp"
#include "signal_events.hpp"
#include "vokpak/file_engine.hpp"

namespace vokpak_python {

namespace {

const char* status_name(vokpak::file_status status) {
    switch (status) {
        case vokpak::file_status::ok:
            return "ok";
        case vokpak::file_status::input_failed:
            return "input_failed";
        case vokpak::file_status::same_file:
            return "same_file";
        case vokpak::file_status::output_failed:
            return "output_failed";
        case vokpak::file_status::output_exists:
            return "output_exists";
        case vokpak::file_status::partial_unit:
            return "partial_unit";
    }
    return "unknown";
}

// The library takes a name up to its first NUL, which would name another file: such a name is
// refused as the os module's functions refuse it.
void require_no_nul(const std::string& name) {
    if (name.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
}

using file_call = vokpak::file_result (*)(const std::string&, const std::string&,
                                          vokpak::file_events*);

py::tuple convert_file(file_call convert, const std::string& input, const std::string& output) {
    require_no_nul(input);
    require_no_nul(output);
    vokpak::file_result r;
    signal_events events;
    {
        const py::gil_scoped_release unlocked;
        r = convert(input, output, &events);
    }
    // A signal handler that raised while the run waited stopped it, leaving the files as they
    // were; its exception is the call's.
    if (PyErr_Occurred()) throw py::error_already_set();
    return py::make_tuple(status_name(r.status), r.error, r.bytes_read, r.records, r.bytes_written);
}

}  // namespace

void add_file_calls(py::module_& m) {
    // The names come as the file system's bytes (os.fsencode) from vokpak._files.
    m.def(
        "_pack_file",
        [](const py::bytes& input, const py::bytes& output) {
            return convert_file(&vokpak::pack_file_to, std::string(input), std::string(output));
        },
        py::arg("input"), py::arg("output"), py::pos_only(),
        "_pack_file(input, output, /)\n--\n\nvokpak.pack_file's call into the library.");
    m.def(
        "_unpack_file",
        [](const py::bytes& input, const py::bytes& output) {
            return convert_file(&vokpak::unpack_file_to, std::string(input), std::string(output));
        },
        py::arg("input"), py::arg("output"), py::pos_only(),
        "_unpack_file(input, output, /)\n--\n\nvokpak.unpack_file's call into the library.");
}

}  // namespace vokpak_python
