// vokpak._pack_file, _unpack_file and _pack_files, the file calls under vokpak.pack_file,
// unpack_file and pack_files: each runs without the interpreter lock and gives its result as a
// tuple (status, error, bytes_read, records, bytes_written), a list of them for _pack_files,
// which the Python layer turns into a result or the exception a Python user expects.
#include <string>
#include <utility>
#include <vector>

#include <pybind11/stl.h>

#include "module_parts.hpp"
#include "signal_events.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/error.hpp"
#include "vokpak/file_engine.hpp"

namespace vokpak_python {

namespace {

// What the Python layer needs of each way a file run fails, from the library's own list:
// {name: (names_input, message, reason)}, where names_input says whether the failure concerns the
// input (else the output), message is the error category's text of a failure of vokpak's own
// (None for a system error) and reason the words vokunpak gives for it (None for a system
// error, whose text is the system's).
py::dict file_failures() {
    py::dict failures;
    for (int i = 1;; ++i) {
        vokpak::file_result r;
        r.status = static_cast<vokpak::file_status>(i);
        r.input_unit = vokpak::block_size;
        const std::string name = vokpak::file_status_name(r.status);
        if (name == "unknown") break;
        const std::error_code e = vokpak::error_code_of(r);
        const bool own = e.category() == vokpak::error_category();
        const vokpak::failure_text text = vokpak::describe_unpack_failure(r, "input", "output");
        failures[py::str(name)] = py::make_tuple(
            text.name == "input", own ? py::object(py::str(e.message())) : py::none(),
            own ? py::object(py::str(text.reason)) : py::none());
    }
    return failures;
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
    return py::make_tuple(vokpak::file_status_name(r.status), r.error, r.bytes_read, r.records,
                          r.bytes_written);
}

// Every pair packed by the library's own threads, without the interpreter lock; a list of
// result tuples in the order of the pairs.
py::list pack_files(const std::vector<std::pair<py::bytes, py::bytes>>& given, unsigned threads) {
    std::vector<vokpak::file_pair> pairs;
    pairs.reserve(given.size());
    for (const auto& [input, output] : given) {
        pairs.push_back({std::string(input), std::string(output)});
        require_no_nul(pairs.back().input);
        require_no_nul(pairs.back().output);
    }
    std::vector<vokpak::file_result> results;
    {
        const py::gil_scoped_release unlocked;
        results = vokpak::pack_files(pairs, threads);
    }
    py::list out;
    for (const vokpak::file_result& r : results)
        out.append(py::make_tuple(vokpak::file_status_name(r.status), r.error, r.bytes_read,
                                  r.records, r.bytes_written));
    return out;
}

}  // namespace

void add_file_calls(py::module_& m) {
    m.attr("_file_failures") = file_failures();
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
    m.def("_pack_files", &pack_files, py::arg("pairs"), py::arg("threads"), py::pos_only(),
          "_pack_files(pairs, threads, /)\n--\n\nvokpak.pack_files's call into the library.");
}

}  // namespace vokpak_python
