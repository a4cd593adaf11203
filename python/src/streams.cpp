// vokpak.Packer and vokpak.Unpacker: input in pieces of any size, over the library's streaming
// packer and unpacker.
#include <mutex>

#include "buffer_view.hpp"
#include "module_parts.hpp"
#include "vokpak/stream.hpp"

namespace vokpak_python {

namespace {

// A packer or unpacker that Python threads may share. Large pieces are converted without the
// interpreter lock, so the object has a lock of its own, taken only with the interpreter lock
// given up while it waits: a thread holding the object's lock can always take the
// interpreter's back.
template <class Stream>
class stream_object {
  public:
    // The object's lock is held from the finished() check to the return, so the size computed, the
    // bytes allocated and the conversion all refer to the same stream state.
    py::bytes update(py::handle data) {
        // The buffer is acquired before the lock, so a refused argument raises without waiting for
        // another thread's update.
        const buffer_view in(data);
        const std::unique_lock<std::mutex> lock = take_lock();
        // Tested under the lock, because another thread may have finished the stream while this
        // one waited.
        if (stream_.finished()) throw py::value_error("update() after finish()");
        // The size depends on bytes held from earlier pieces, so it must not be computed before
        // the lock is taken. A packer holding 40 bytes and given 60 completes 2 records, returns
        // 72 bytes and keeps 4.
        const std::size_t size = stream_.output_size(in.size());
        py::bytes out = new_bytes(size);
        vokpak::buffer_result r;
        {
            // Other Python threads may run during a large conversion, but mutex_ stays held, so
            // calls on this same object wait their turn.
            const unlocked_if_large unlocked(in.size());
            r = stream_.update(in.bytes(), contents(out));
        }
        bytes_written_or_raise(r, size, size);
        return out;
    }

    // Waits for an update in progress, so the count includes whatever that piece left over.
    std::size_t finish() {
        const std::unique_lock<std::mutex> lock = take_lock();
        return stream_.finish();
    }

  private:
    // Waiting for mutex_ with the interpreter lock held could deadlock: the thread converting a
    // large piece owns mutex_ and needs the interpreter lock back before it can let go.
    std::unique_lock<std::mutex> take_lock() { return lock_letting_python_run(mutex_); }

    // Read and changed only with mutex_ held, in update() and finish() alike.
    Stream stream_;
    std::mutex mutex_;
};

using packer_object = stream_object<vokpak::packer>;
using unpacker_object = stream_object<vokpak::unpacker>;

// One template serves both classes; `self` arrives as a plain handle and is resolved to the C++
// object by initialised().
template <class Object>
py::bytes update_of(py::handle self, py::handle data) {
    return initialised<Object>(self).update(data);
}

template <class Object>
std::size_t finish_of(py::handle self) {
    return initialised<Object>(self).finish();
}

}  // namespace

void add_streams(py::module_& m) {
    // With a single 100-byte piece, update() returns 72 bytes for 2 records and finish() then
    // returns 4.
    held_class<packer_object>(m, "Packer",
                              "Packs 48-byte records that arrive in pieces of any size. Each\n"
                              "update() returns the blocks of the records its piece completes\n"
                              "and keeps the bytes of an incomplete record for the next one;\n"
                              "finish() ends the stream. The pieces' blocks joined are the\n"
                              "bytes pack() gives for the pieces joined.")
        .def(py::init<>(), "__init__(self, /)\n--\n\nA new stream, with nothing held.")
        .def("update", &update_of<packer_object>, py::arg("data"), py::pos_only(),
             "update(self, data, /)\n--\n\n"
             "Takes every byte of data (any object with the buffer protocol, as for pack())\n"
             "and returns the 36-byte blocks of the records it completes, as bytes (empty\n"
             "when it completes none). Raises ValueError after finish().")
        .def("finish", &finish_of<packer_object>,
             "finish(self, /)\n--\n\n"
             "Ends the stream and returns the count of bytes after the last whole record\n"
             "(0 to 47), which are not packed. Later updates raise ValueError; finish() again\n"
             "returns the same count.");
    // The unit taken in here is the 36-byte block: a single 100-byte piece holds 2 blocks, so
    // update() returns 96 bytes and finish() then returns 28.
    held_class<unpacker_object>(m, "Unpacker",
                                "Restores 36-byte blocks that arrive in pieces of any size to\n"
                                "their 48-byte records, as unpack() does. The same calls as\n"
                                "Packer's.")
        .def(py::init<>(), "__init__(self, /)\n--\n\nA new stream, with nothing held.")
        .def("update", &update_of<unpacker_object>, py::arg("data"), py::pos_only(),
             "update(self, data, /)\n--\n\n"
             "Takes every byte of data and returns the 48-byte records of the blocks it\n"
             "completes, as bytes (empty when it completes none). Raises ValueError after\n"
             "finish().")
        .def("finish", &finish_of<unpacker_object>,
             "finish(self, /)\n--\n\n"
             "Ends the stream and returns the count of bytes after the last whole block (0 to\n"
             "35): 0 when the packed data was whole. Later updates raise ValueError; finish()\n"
             "again returns the same count.");
}

}  // namespace vokpak_python
