// vokpak._OutputFile, the output under a name that vokpak.VokpakFile writes in "wb" and "xb":
// the library's output_file, which judges the name at the start and puts the output in place
// at commit() by the rules of the file calls. Large writes run without the interpreter lock.
#include <memory>
#include <mutex>
#include <string>

#include "buffer_view.hpp"
#include "module_parts.hpp"
#include "signal_events.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/buffers.hpp"
#include "vokpak/error.hpp"
#include "vokpak/output_file.hpp"

namespace vokpak_python {

namespace {

// Records packed per write of pack_write(): their blocks stay in the processor's cache between
// the packing and the copy into the file.
constexpr std::size_t piece_records = 1024;

class output_object {
  public:
    output_object(const py::bytes& path, bool exclusive, py::object name)
        : name_(std::move(name)), blocks_(new std::uint8_t[piece_records * vokpak::block_size]) {
        const std::string native(path);
        if (native.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
        vokpak::file_result r;
        {
            // A FIFO's open waits for its reader.
            const py::gil_scoped_release unlocked;
            r = out_.open(native, {.replace_existing = !exclusive}, &events_);
        }
        check(r);
    }

    // Writes every byte of `data` as it is.
    std::size_t write(py::handle data) {
        const buffer_view in(data);
        const std::unique_lock<std::mutex> lock = lock_letting_python_run(mutex_);
        vokpak::file_result r;
        {
            const unlocked_if_large unlocked(in.size());
            r = out_.write(in.bytes().data(), in.size());
        }
        check(r);
        return in.size();
    }

    // Packs the whole records of `records` and writes their blocks; returns the bytes written.
    std::size_t pack_write(py::handle records) {
        const buffer_view in(records);
        if (in.size() % vokpak::record_size != 0)
            throw py::value_error("pack_write() takes whole records");
        const std::unique_lock<std::mutex> lock = lock_letting_python_run(mutex_);
        vokpak::file_result r;
        {
            const unlocked_if_large unlocked(in.size());
            r = pack_and_write(in.bytes());
        }
        check(r);
        return in.size() / vokpak::record_size * vokpak::block_size;
    }

    void commit() {
        const std::unique_lock<std::mutex> lock = lock_letting_python_run(mutex_);
        vokpak::file_result r;
        {
            // The commit syncs the data of a file that replaces an older one.
            const py::gil_scoped_release unlocked;
            r = out_.commit();
        }
        check(r);
    }

    void abort() {
        const std::unique_lock<std::mutex> lock = lock_letting_python_run(mutex_);
        out_.abort();
    }

  private:
    vokpak::file_result pack_and_write(std::span<const std::uint8_t> in) {
        const std::size_t piece = piece_records * vokpak::record_size;
        for (std::size_t at = 0; at < in.size(); at += piece) {
            const std::span<const std::uint8_t> records =
                in.subspan(at, std::min(piece, in.size() - at));
            const vokpak::buffer_result packed =
                vokpak::pack(records, {blocks_.get(), piece_records * vokpak::block_size});
            const vokpak::file_result r = out_.write(blocks_.get(), packed.bytes_written);
            if (r.status != vokpak::file_status::ok) return r;
        }
        return {};
    }

    // Raises the exception of a failed call: the one a signal handler raised while the call
    // waited, which stopped it, or the OSError of the system's error, for the name as given.
    void check(const vokpak::file_result& r) const {
        if (PyErr_Occurred()) throw py::error_already_set();
        if (r.status == vokpak::file_status::ok) return;
        const int e = r.error != 0 ? r.error : EIO;
        PyObject* error = PyObject_CallFunction(PyExc_OSError, "isO", e,
                                                vokpak::system_error_text(e).c_str(), name_.ptr());
        if (error == nullptr) throw py::error_already_set();
        PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error)), error);
        Py_DECREF(error);
        throw py::error_already_set();
    }

    py::object name_;
    signal_events events_;
    vokpak::output_file out_;
    std::unique_ptr<std::uint8_t[]> blocks_;
    std::mutex mutex_;
};

template <auto call, class... Args>
auto method(py::handle self, Args... args) {
    return (initialised<output_object>(self).*call)(args...);
}

}  // namespace

void add_output_file(py::module_& m) {
    py::class_<output_object>(m, "_OutputFile",
                              "An output under a name, judged when it is made and put in place\n"
                              "at commit(); vokpak.VokpakFile's writes on a name.")
        .def(py::init<const py::bytes&, bool, py::object>(), py::arg("path"), py::arg("exclusive"),
             py::arg("name"), py::pos_only(),
             "__init__(self, path, exclusive, name, /)\n--\n\n"
             "Opens the output at path (the file system's bytes); exclusive refuses an\n"
             "existing one with FileExistsError. Failures raise OSError for name.")
        .def("write", &method<&output_object::write, py::handle>, py::arg("data"), py::pos_only(),
             "write(self, data, /)\n--\n\nWrites every byte of data.")
        .def("pack_write", &method<&output_object::pack_write, py::handle>, py::arg("records"),
             py::pos_only(),
             "pack_write(self, records, /)\n--\n\n"
             "Packs whole records and writes their blocks; returns the bytes written.")
        .def("commit", &method<&output_object::commit>,
             "commit(self, /)\n--\n\nPuts the output in place under its name and closes it.")
        .def("abort", &method<&output_object::abort>,
             "abort(self, /)\n--\n\nCloses the output leaving the name as it was.");
}

}  // namespace vokpak_python
