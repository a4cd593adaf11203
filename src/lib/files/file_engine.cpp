#include "vokpak/file_engine.hpp"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "files/output_transaction.hpp"
#include "platform/platform.hpp"
#include "streams/unit_stream.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/stoppable_events.hpp"

namespace vokpak {

namespace {

constexpr std::size_t buffer_alignment = 4096;

struct aligned_deleter {
    void operator()(std::uint8_t* p) const noexcept {
        ::operator delete[](p, std::align_val_t{buffer_alignment});
    }
};
using aligned_buffer = std::unique_ptr<std::uint8_t[], aligned_deleter>;

// The aligned operator new, which every platform's C++ runtime has (Windows has no
// aligned_alloc); it throws std::bad_alloc when memory runs out. Sizes are rounded up to whole
// pages.
aligned_buffer allocate(std::size_t bytes) {
    const std::size_t rounded =
        (bytes + buffer_alignment - 1) / buffer_alignment * buffer_alignment;
    void* p = ::operator new[](rounded, std::align_val_t{buffer_alignment});
    return aligned_buffer(static_cast<std::uint8_t*>(p));
}

file_result fail(file_result r, file_status status, platform::error error) {
    r.status = status;
    r.error = error;
    return r;
}

// Reads whole chunks of input and converts their whole units, carrying the bytes of a unit
// that a chunk splits to the start of the next (a regular file's chunks split one only where
// the input ends, which the count of carried bytes then tells).
class chunk_reader {
  public:
    struct chunk {
        std::size_t units = 0;
        std::size_t bytes_read = 0;
        bool last = false;          // the input ended in this chunk
        platform::error error = 0;  // of a failed read; the chunk holds nothing then
    };
    // REQUIRES: `buffer` holds `units` input units, units > 0.
    chunk_reader(platform::file& in, const unit_codec& codec, std::uint8_t* buffer,
                 std::size_t units)
        : in_(in), codec_(codec), buffer_(buffer), units_(units) {}
    // REQUIRES: `out` has room for the reader's units of output.
    chunk next(std::uint8_t* out) {
        chunk c;
        const std::size_t want = units_ * codec_.input_unit - carried_;
        const std::int64_t n = in_.read_full(buffer_ + carried_, want, c.error);
        if (n < 0) return c;
        c.bytes_read = static_cast<std::size_t>(n);
        const std::size_t have = carried_ + c.bytes_read;
        c.units = have / codec_.input_unit;
        codec_.convert(buffer_, c.units, out);
        carried_ = have - c.units * codec_.input_unit;
        if (carried_ > 0) std::memmove(buffer_, buffer_ + c.units * codec_.input_unit, carried_);
        c.last = c.bytes_read < want;  // a short fill means the input ended
        return c;
    }
    std::size_t carried() const { return carried_; }

  private:
    platform::file& in_;
    const unit_codec& codec_;
    std::uint8_t* buffer_;
    std::size_t units_;
    std::size_t carried_ = 0;
};

struct loop_result {
    file_status status = file_status::ok;
    platform::error error = 0;
    std::size_t carried = 0;  // bytes of an unfinished unit left at the end of the input
};

// Reads, converts and writes chunk after chunk on the calling thread. An input known to be
// smaller than a chunk gets buffers of its own size (one unit more, so that its end shows as a
// short fill), which spares a small run the mapping of a whole chunk.
loop_result convert_serial(platform::file& in, platform::file& out, const unit_codec& codec,
                           std::uint64_t total, file_result& r, file_events* events) {
    const std::size_t units = total > 0 && total / codec.input_unit < io_chunk_records
                                  ? static_cast<std::size_t>(total / codec.input_unit) + 1
                                  : io_chunk_records;
    aligned_buffer in_buf = allocate(units * codec.input_unit);
    aligned_buffer out_buf = allocate(units * codec.output_unit);
    chunk_reader reader(in, codec, in_buf.get(), units);
    for (;;) {
        const chunk_reader::chunk c = reader.next(out_buf.get());
        if (c.error) return {file_status::input_failed, c.error};
        if (platform::error e = out.write_full(out_buf.get(), c.units * codec.output_unit))
            return {file_status::output_failed, e};
        r.bytes_read += c.bytes_read;
        r.records += c.units;
        if (events) events->progress(r.bytes_read, total);
        if (c.last) return {file_status::ok, 0, reader.carried()};
    }
}

// The ring between the two threads of convert_overlapped(): a second thread reads and converts
// into its chunks, in order; the calling thread writes them and gives them back.
class chunk_ring {
  public:
    static constexpr std::size_t size = 4;
    struct slot {
        aligned_buffer data;
        chunk_reader::chunk chunk;
    };
    chunk_ring(platform::file& in, const unit_codec& codec)
        : in_buf_(allocate(io_chunk_records * codec.input_unit)),
          reader_(in, codec, in_buf_.get(), io_chunk_records) {
        for (slot& s : slots_) s.data = allocate(io_chunk_records * codec.output_unit);
    }
    // The second thread's work: fills chunk after chunk while one is free, up to the input's
    // end or a failed read, or until stop().
    void produce() {
        for (;;) {
            {
                std::unique_lock lock(m_);
                changed_.wait(lock, [&] { return stop_ || filled_ - written_ < size; });
                if (stop_) return;
            }
            slot& s = slots_[filled_ % size];
            s.chunk = reader_.next(s.data.get());
            const bool done = s.chunk.last || s.chunk.error;
            {
                std::lock_guard lock(m_);
                ++filled_;
            }
            changed_.notify_all();
            if (done) return;
        }
    }
    // The next chunk in order, once the second thread has filled it.
    const slot& next_filled() {
        std::unique_lock lock(m_);
        changed_.wait(lock, [&] { return filled_ > written_; });
        return slots_[written_ % size];
    }
    // Gives the chunk that next_filled() returned back to the second thread.
    void give_back() {
        {
            std::lock_guard lock(m_);
            ++written_;
        }
        changed_.notify_all();
    }
    void stop() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
        }
        changed_.notify_all();
    }
    std::size_t carried() const { return reader_.carried(); }

  private:
    slot slots_[size];
    aligned_buffer in_buf_;
    chunk_reader reader_;
    std::mutex m_;
    std::condition_variable changed_;
    std::size_t filled_ = 0;   // chunks the reader has finished; it fills slots_[filled_ % size]
    std::size_t written_ = 0;  // chunks the calling thread has written and given back
    bool stop_ = false;        // set by the calling thread when it gives up
};

// Writes the ring's chunks in order and reports progress, up to the last chunk or the first
// failure in the order of the chunks.
loop_result write_ring(chunk_ring& ring, platform::file& out, const unit_codec& codec,
                       std::uint64_t total, file_result& r, file_events* events) {
    for (;;) {
        const chunk_ring::slot& s = ring.next_filled();
        if (s.chunk.error) return {file_status::input_failed, s.chunk.error};
        if (platform::error e = out.write_full(s.data.get(), s.chunk.units * codec.output_unit))
            return {file_status::output_failed, e};
        r.bytes_read += s.chunk.bytes_read;
        r.records += s.chunk.units;
        if (events) events->progress(r.bytes_read, total);
        const bool last = s.chunk.last;
        ring.give_back();
        if (last) return {};
    }
}

// A second thread reads and converts into a ring of output chunks; the calling thread writes
// them in order and reports progress. The first failure in the order of the chunks stops both
// sides and is the one returned.
loop_result convert_overlapped(platform::file& in, platform::file& out, const unit_codec& codec,
                               std::uint64_t total, file_result& r, file_events* events) {
    chunk_ring ring(in, codec);
    std::thread producer;
    try {
        producer = std::thread([&ring] { ring.produce(); });
    } catch (const std::system_error&) {
        return convert_serial(in, out, codec, total, r, events);
    }
    loop_result result = write_ring(ring, out, codec, total, r, events);
    ring.stop();
    producer.join();
    result.carried = ring.carried();
    return result;
}

// Reads what each read call delivers and writes the output of the units it completes at once,
// holding the bytes of a unit it leaves incomplete for the next, as vokpak::unpacker does: the
// output of a pipe flows on as its pieces arrive, whatever their sizes.
loop_result convert_streaming(platform::file& in, platform::file& out, const unit_codec& codec,
                              std::uint64_t total, file_result& r, file_events* events) {
    const std::size_t in_size = io_chunk_records * codec.input_unit;
    const std::size_t out_size = io_chunk_records * codec.output_unit;
    aligned_buffer in_buf = allocate(in_size);
    aligned_buffer out_buf = allocate(out_size);
    aligned_buffer unit = allocate(codec.input_unit);
    std::size_t held = 0;
    for (;;) {
        platform::error e = 0;
        const std::int64_t n = in.read_some(in_buf.get(), in_size, e);
        if (n < 0) return {file_status::input_failed, e};
        if (n == 0) return {file_status::ok, 0, held};
        // Cannot fail: a piece of at most a chunk, with less than a unit held, completes at most
        // a chunk of units, and the buffers are apart.
        const buffer_result b = detail::update_stream(codec, unit.get(), held, false,
                                                      {in_buf.get(), static_cast<std::size_t>(n)},
                                                      {out_buf.get(), out_size});
        if (platform::error w = out.write_full(out_buf.get(), b.bytes_written))
            return {file_status::output_failed, w};
        r.bytes_read += static_cast<std::uint64_t>(n);
        r.records += b.bytes_written / codec.output_unit;
        if (events) events->progress(r.bytes_read, total);
    }
}

// A regular input is read in whole chunks: one of more than a chunk is read and converted on a
// second thread while this one writes (a read of a regular file never blocks for long, so
// stopping that thread after a failed write is always prompt). Pipes and devices keep to one
// thread, which writes the output of each piece as it arrives: their writer is not held up while
// a whole chunk is written.
loop_result convert_all(platform::file& in, const platform::input_info& in_info,
                        platform::file& out, const unit_codec& codec, file_result& r,
                        file_events* events) {
    const std::uint64_t total = in_info.size;
    if (!in_info.regular) return convert_streaming(in, out, codec, total, r, events);
    const bool overlap = total > static_cast<std::uint64_t>(io_chunk_records * codec.input_unit);
    return overlap ? convert_overlapped(in, out, codec, total, r, events)
                   : convert_serial(in, out, codec, total, r, events);
}

// A run into an output that is written as the input is converted, the process's standard output
// or a stream at the output name: there is no temporary file, and what was written cannot be
// taken back, so that bytes_written counts it whatever the end.
file_result convert_directly(platform::file& in, const platform::input_info& in_info,
                             platform::file& out, const unit_codec& codec,
                             const file_options& options, file_events* events, file_result r) {
    const loop_result l = convert_all(in, in_info, out, codec, r, events);
    r.bytes_written = r.records * codec.output_unit;
    if (l.status != file_status::ok) return fail(r, l.status, l.error);
    if (l.carried > 0 && options.whole_units_only) return fail(r, file_status::partial_unit, 0);
    if (platform::error e = out.check_late_error()) return fail(r, file_status::output_failed, e);
    return r;
}

file_result convert_to_standard_output(platform::file& in, const platform::input_info& in_info,
                                       platform::file& out, const platform::input_info& out_info,
                                       const unit_codec& codec, const file_options& options,
                                       file_events* events, const file_result& r) {
    // A regular file that is the input itself would be written over as it is read. Pipes and
    // devices are no file the input could be, whatever their identity says.
    if (out_info.regular && out_info.id == in_info.id) return fail(r, file_status::same_file, 0);
    return convert_directly(in, in_info, out, codec, options, events, r);
}

// A run into a new file that takes the output name only once it is complete; a failed run
// finished no output, and its bytes_written is 0.
file_result convert_through_temporary(platform::file& in, const platform::input_info& in_info,
                                      platform::output_place& place, const unit_codec& codec,
                                      const file_options& options, file_events* events,
                                      file_result r) {
    detail::output_transaction output(place, &in_info.id, options, events);
    if (platform::error e = output.create()) return fail(r, file_status::output_failed, e);
    const loop_result l = convert_all(in, in_info, output.data(), codec, r, events);
    if (l.status != file_status::ok) return fail(r, l.status, l.error);
    if (l.carried > 0 && options.whole_units_only) return fail(r, file_status::partial_unit, 0);
    const detail::verdict v = output.commit();
    if (v.status != file_status::ok) return fail(r, v.status, v.error);
    r.bytes_written = r.records * codec.output_unit;
    return r;
}

// A run into the file `path` names: a stream there is written into, anything else is replaced
// by (or, where nothing is there, becomes) a complete new file. What the name holds is judged
// before the input is read. Its directory stays open from here on, so that the output lands
// there even if the directory is moved.
file_result convert_to_named_output(platform::file& in, const platform::input_info& in_info,
                                    const std::string& path, const unit_codec& codec,
                                    const file_options& options, file_events* events,
                                    const file_result& r) {
    platform::output_place place;
    if (platform::error e = place.open(path)) return fail(r, file_status::output_failed, e);
    if (const detail::verdict v = detail::judge_held(place, &in_info.id, options);
        v.status != file_status::ok)
        return fail(r, v.status, v.error);
    if (place.held() != platform::held_kind::stream)
        return convert_through_temporary(in, in_info, place, codec, options, events, r);
    platform::file out;
    if (platform::error e = place.open_stream(out)) return fail(r, file_status::output_failed, e);
    return convert_directly(in, in_info, out, codec, options, events, r);
}

bool stop_requested(void* events) noexcept {
    return static_cast<stoppable_events*>(events)->stop_requested();
}

}  // namespace

file_result convert_file(const file_endpoint& input, const file_endpoint& output,
                         const unit_codec& codec, const file_options& options,
                         file_events* events) {
    file_result r;
    r.input_unit = codec.input_unit;
    // Events that may stop the run are asked whenever a signal cuts one of its waits short.
    auto* stoppable = dynamic_cast<stoppable_events*>(events);
    const platform::interrupt_scope interruptible(stoppable ? &stop_requested : nullptr, stoppable);

    // The standard output is looked at first: were it closed, the input would take its
    // descriptor and be taken for it.
    platform::file out;
    platform::input_info out_info;
    if (output.standard) {
        if (platform::error e = platform::open_standard_output(out, out_info))
            return fail(r, file_status::output_failed, e);
    }
    platform::file in;
    platform::input_info in_info;
    if (platform::error e = input.standard ? platform::open_standard_input(in, in_info)
                                           : platform::open_input(input.path, in, in_info))
        return fail(r, file_status::input_failed, e);
    // A regular file's size tells at once that it ends inside a unit, before a whole file's
    // worth of output is written only to be thrown away; other inputs are caught at the end.
    if (options.whole_units_only && in_info.regular && in_info.size % codec.input_unit != 0)
        return fail(r, file_status::partial_unit, 0);
    if (output.standard)
        return convert_to_standard_output(in, in_info, out, out_info, codec, options, events, r);
    return convert_to_named_output(in, in_info, output.path, codec, options, events, r);
}

file_result convert_file(const std::string& input, const std::string& output,
                         const unit_codec& codec, const file_options& options,
                         file_events* events) {
    return convert_file(file_endpoint::file(input), file_endpoint::file(output), codec, options,
                        events);
}

namespace {

constexpr file_options restoring_options{.replace_existing = false, .whole_units_only = true};

}  // namespace

file_result pack_file_to(const file_endpoint& input, const file_endpoint& output,
                         file_events* events) {
    return convert_file(input, output, packing_codec, {}, events);
}

file_result pack_file_to(const std::string& input, const std::string& output, file_events* events) {
    return pack_file_to(file_endpoint::file(input), file_endpoint::file(output), events);
}

}  // namespace vokpak

namespace vokpak {

file_result unpack_file_to(const file_endpoint& input, const file_endpoint& output,
                           file_events* events) {
    return convert_file(input, output, restoring_codec, restoring_options, events);
}

file_result unpack_file_to(const std::string& input, const std::string& output,
                           file_events* events) {
    return unpack_file_to(file_endpoint::file(input), file_endpoint::file(output), events);
}

}  // namespace vokpak
