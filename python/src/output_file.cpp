// vokpak._OutputFile, the output under a name that vokpak.VokpakFile writes in "wb" and "xb":
// the library's output_file, which judges the name at the start and puts the output in place
// at commit() by the rules of the file calls. Large writes run without the interpreter lock.
// vokpak._open_to_append, the file under a name that "ab" appends to, judged by the library.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "buffer_view.hpp"
#include "module_parts.hpp"
#include "signal_events.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/buffers.hpp"
#include "vokpak/error.hpp"
#include "vokpak/output_file.hpp"

namespace vokpak_python {

namespace {

// Raises the exception of a failed call: the one a signal handler raised while the call
// waited, which stopped it, or the OSError of the system's error, for the name as given.
void check(const vokpak::file_result& r, const py::object& name) {
    if (PyErr_Occurred()) throw py::error_already_set();
    if (r.status == vokpak::file_status::ok) return;
    const int e = r.error != 0 ? r.error : EIO;
    PyObject* error = PyObject_CallFunction(PyExc_OSError, "isO", e,
                                            vokpak::system_error_text(e).c_str(), name.ptr());
    if (error == nullptr) throw py::error_already_set();
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error)), error);
    Py_DECREF(error);
    throw py::error_already_set();
}

std::string native_path(const py::bytes& path) {
    std::string native(path);
    if (native.find('\0') != std::string::npos) throw py::value_error("embedded null byte");
    return native;
}

// The descriptor of the file at `path` (the file system's bytes), open for appending.
int open_to_append(const py::bytes& path, const py::object& name) {
    const std::string native = native_path(path);
    signal_events events;
    std::intptr_t handle = -1;
    vokpak::file_result r;
    {
        // A FIFO's open waits for its reader.
        const py::gil_scoped_release unlocked;
        r = vokpak::open_to_append(native, handle, &events);
    }
    // The system's handle becomes the descriptor that Python's files take.
#ifdef _WIN32
    int fd = -1;
    if (r.status == vokpak::file_status::ok) {
        fd = ::_open_osfhandle(handle, _O_APPEND | _O_BINARY);
        if (fd < 0) {
            ::CloseHandle(reinterpret_cast<HANDLE>(handle));
            PyErr_SetFromErrno(PyExc_OSError);
        }
    }
#else
    const int fd = static_cast<int>(handle);
#endif
    // A signal handler that raised while the open went through: the file is not used.
    if (fd >= 0 && PyErr_Occurred()) ::close(fd);
    check(r, name);
    return fd;
}

// Bytes gathered before they go to the file: the page cache takes large writes that start on a
// page much faster than small ones, and a buffer of this size stays in the processor's cache
// between the packing and the copy into the file.
constexpr std::size_t gathered_bytes = std::size_t{1} << 20;
constexpr std::size_t page = 4096;

class output_object {
  public:
    output_object(const py::bytes& path, bool exclusive, py::object name)
        : name_(std::move(name)), gathered_(new std::uint8_t[gathered_bytes]) {
        const std::string native = native_path(path);
        vokpak::file_result r;
        {
            // A FIFO's open waits for its reader.
            const py::gil_scoped_release unlocked;
            r = out_.open(native, {.replace_existing = !exclusive}, &events_);
        }
        check(r);
        // An exclusive output is a file of its own: a stream at the name (a FIFO, /dev/null)
        // exists already, as an exclusive open of the system says.
        if (exclusive && out_.writes_directly()) {
            out_.abort();
            check({.status = vokpak::file_status::output_failed, .error = EEXIST});
        }
    }

    // Writes every byte of `data` as it is.
    std::size_t write(py::handle data) {
        const buffer_view in(data);
        const std::unique_lock<std::mutex> lock = lock_letting_python_run(mutex_);
        vokpak::file_result r;
        {
            const unlocked_if_large unlocked(in.size());
            r = gather(in.bytes(), false);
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
            r = gather(in.bytes(), true);
        }
        check(r);
        return in.size() / vokpak::record_size * vokpak::block_size;
    }

    // Writes what is gathered, for a stream at the name that someone reads as it goes.
    void flush() {
        const std::unique_lock<std::mutex> lock = lock_letting_python_run(mutex_);
        vokpak::file_result r;
        {
            const unlocked_if_large unlocked(held_);
            r = write_gathered(held_);
        }
        check(r);
    }

    void commit() {
        const std::unique_lock<std::mutex> lock = lock_letting_python_run(mutex_);
        vokpak::file_result r;
        {
            // The commit syncs the data of a file that replaces an older one.
            const py::gil_scoped_release unlocked;
            r = write_gathered(held_);
            if (r.status == vokpak::file_status::ok) r = out_.commit();
        }
        check(r);
    }

    void abort() {
        const std::unique_lock<std::mutex> lock = lock_letting_python_run(mutex_);
        out_.abort();
    }

  private:
    // Appends `in` to the bytes gathered, packed (whole records) or as it is, writing whole
    // pages of them each time the buffer fills.
    vokpak::file_result gather(std::span<const std::uint8_t> in, bool pack) {
        const std::size_t unit = pack ? vokpak::record_size : 1;
        const std::size_t out_unit = pack ? vokpak::block_size : 1;
        // An output that failed, or was aborted, refuses the call as the library refuses it.
        if (!out_.is_open()) return out_.write(in.data(), 0);
        while (!in.empty()) {
            const std::size_t units =
                std::min(in.size() / unit, (gathered_bytes - held_) / out_unit);
            if (units == 0) {
                if (vokpak::file_result r = write_gathered(held_ / page * page);
                    r.status != vokpak::file_status::ok)
                    return r;
                continue;
            }
            const std::span<std::uint8_t> to{gathered_.get() + held_, units * out_unit};
            if (pack)
                (void)vokpak::pack(in.first(units * unit), to);
            else
                std::copy_n(in.data(), units, to.data());
            held_ += to.size();
            in = in.subspan(units * unit);
        }
        return {};
    }

    // Writes the first `size` bytes gathered and keeps the rest at the start of the buffer.
    vokpak::file_result write_gathered(std::size_t size) {
        if (size == 0) return {};
        const vokpak::file_result r = out_.write(gathered_.get(), size);
        if (r.status != vokpak::file_status::ok) return r;
        std::memmove(gathered_.get(), gathered_.get() + size, held_ - size);
        held_ -= size;
        return r;
    }

    void check(const vokpak::file_result& r) const { vokpak_python::check(r, name_); }

    py::object name_;
    signal_events events_;
    vokpak::output_file out_;
    std::unique_ptr<std::uint8_t[]> gathered_;
    std::size_t held_ = 0;  // bytes gathered and not yet written
    std::mutex mutex_;
};

template <auto call, class... Args>
auto method(py::handle self, Args... args) {
    return (initialised<output_object>(self).*call)(args...);
}

}  // namespace

void add_output_file(py::module_& m) {
    held_class<output_object>(m, "_OutputFile",
                              "An output under a name, judged when it is made and put in place\n"
                              "at commit(); vokpak.VokpakFile's writes on a name.")
        .def(py::init<const py::bytes&, bool, py::object>(), py::arg("path"), py::arg("exclusive"),
             py::arg("name"), py::pos_only(),
             "__init__(self, path, exclusive, name, /)\n--\n\n"
             "Opens the output at path (the file system's bytes); exclusive refuses an\n"
             "existing one, a stream at the name (a FIFO, a device) among them, with\n"
             "FileExistsError. Failures raise OSError for name.")
        .def("write", &method<&output_object::write, py::handle>, py::arg("data"), py::pos_only(),
             "write(self, data, /)\n--\n\nWrites every byte of data, gathered into large writes.")
        .def("pack_write", &method<&output_object::pack_write, py::handle>, py::arg("records"),
             py::pos_only(),
             "pack_write(self, records, /)\n--\n\n"
             "Packs whole records and writes their blocks; returns the bytes written.")
        .def("flush", &method<&output_object::flush>,
             "flush(self, /)\n--\n\nWrites the bytes gathered so far.")
        .def("commit", &method<&output_object::commit>,
             "commit(self, /)\n--\n\nPuts the output in place under its name and closes it.")
        .def("abort", &method<&output_object::abort>,
             "abort(self, /)\n--\n\nCloses the output leaving the name as it was.");
    m.def("_open_to_append", &open_to_append, py::arg("path"), py::arg("name"), py::pos_only(),
          "_open_to_append(path, name, /)\n--\n\n"
          "The descriptor of the file at path (the file system's bytes), open for appending,\n"
          "judged as writing into an existing output is; made where nothing is there.\n"
          "Failures raise OSError for name.");
}

}  // namespace vokpak_python
