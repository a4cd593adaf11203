/*
 * Lets a caller write an output piece by piece under the rules that whole-file runs follow. open()
 * judges what the name holds, then opens the stream there or starts a transaction with a temporary
 * file; write() feeds whichever it is, and commit() gives the finished file its name or closes the
 * stream. All state hangs on one pointer, null when nothing is open, so a failed write, an abort
 * or a commit with any result leaves the object closed. open_to_append() stands apart and hands
 * out a raw handle.
 */
#include "vokpak/output_file.hpp"

#include <optional>

#include "files/output_transaction.hpp"
#include "platform/platform.hpp"
#include "vokpak/stoppable_events.hpp"

namespace vokpak {

struct output_file::impl {
    file_options options;
    file_events* events = nullptr;
    platform::output_place place;
    // Its presence is what data(), write() and commit() go by to tell a regular output from a
    // stream.
    std::optional<detail::output_transaction> transaction;  // a regular output's
    platform::file stream;                                  // a stream at the name
    std::uint64_t written = 0;                              // bytes written so far

    platform::file& data() { return transaction ? transaction->data() : stream; }
};

namespace {

file_result outcome(file_status status, platform::error error, std::uint64_t written = 0) {
    file_result r;
    r.status = status;
    r.error = error;
    r.bytes_written = written;
    return r;
}

// The pointer must have started as a stoppable_events*, as interruptible() passes it, since a cast
// from void* adjusts no address.
bool stop_requested(void* events) noexcept {
    return static_cast<stoppable_events*>(events)->stop_requested();
}

// Events that may stop a call are asked whenever a signal cuts one of its waits short.
platform::interrupt_scope interruptible(file_events* events) noexcept {
    auto* stoppable = dynamic_cast<stoppable_events*>(events);
    return {stoppable ? &stop_requested : nullptr, stoppable};
}

}  // namespace

output_file::output_file() noexcept = default;
output_file::~output_file() {
    abort();
}
output_file::output_file(output_file&&) noexcept = default;
output_file& output_file::operator=(output_file&& other) noexcept {
    abort();
    impl_ = std::move(other.impl_);
    return *this;
}

// The new state is built in `next` and becomes impl_ only once every step has succeeded, so an
// early return destroys it. An output already open is dropped first, even if this call then fails.
file_result output_file::open(const std::string& path, const file_options& options,
                              file_events* events) {
    abort();
    auto next = std::make_unique<impl>();
    next->options = options;
    next->events = events;
    const platform::interrupt_scope scope = interruptible(events);
    if (platform::error e = next->place.open(path)) return outcome(file_status::output_failed, e);
    // With no input to compare against, the null skips the same-file check.
    const detail::verdict v = detail::judge_held(next->place, nullptr, next->options);
    if (v.status != file_status::ok) return outcome(v.status, v.error);
    if (next->place.held() == platform::held_kind::stream) {
        if (platform::error e = next->place.open_stream(next->stream))
            return outcome(file_status::output_failed, e);
    } else {
        next->transaction.emplace(next->place, nullptr, next->options, events);
        if (platform::error e = next->transaction->create())
            return outcome(file_status::output_failed, e);
    }
    impl_ = std::move(next);
    return {};
}

file_result output_file::write(const void* data, std::size_t size) {
    if (!is_open()) return outcome(file_status::output_failed, platform::error_not_open());
    const platform::interrupt_scope scope = interruptible(impl_->events);
    const platform::error e =
        impl_->data().write_full(static_cast<const std::uint8_t*>(data), size);
    // What a stream was given stays given, that of the failed write too as far as it went.
    if (e == 0) impl_->written += size;
    // Read before abort() destroys impl_. Two writes of 10 bytes report 10 and then 20 on a
    // stream; a regular output reports 0 both times and 20 from commit().
    const std::uint64_t kept = impl_->transaction ? 0 : impl_->written;
    if (e == 0) return outcome(file_status::ok, 0, kept);
    abort();
    return outcome(file_status::output_failed, e, kept);
}

file_result output_file::commit() {
    if (!is_open()) return outcome(file_status::output_failed, platform::error_not_open());
    const platform::interrupt_scope scope = interruptible(impl_->events);
    // Taken out of impl_ so that the object is closed however this ends; a second commit() gets
    // the not-open error.
    const std::unique_ptr<impl> done = std::move(impl_);
    if (!done->transaction) {
        const platform::error e = done->stream.close();
        return outcome(e ? file_status::output_failed : file_status::ok, e, done->written);
    }
    const detail::verdict v = done->transaction->commit();
    if (v.status != file_status::ok) return outcome(v.status, v.error);
    return outcome(file_status::ok, 0, done->written);
}

void output_file::abort() noexcept {
    // The transaction removes its temporary file as it ends; a stream is closed.
    impl_.reset();
}

bool output_file::is_open() const noexcept {
    return impl_ != nullptr;
}

bool output_file::writes_directly() const noexcept {
    return impl_ && !impl_->transaction;
}

file_result open_to_append(const std::string& path, std::intptr_t& handle, file_events* events) {
    handle = -1;
    const platform::interrupt_scope scope = interruptible(events);
    platform::output_place place;
    if (platform::error e = place.open(path)) return outcome(file_status::output_failed, e);
    // A file that takes the name, or another's place, between the look and the open is looked
    // at and judged in its turn; a name that keeps changing gives up after a few rounds.
    platform::error e = 0;
    // Round 0 judges what open() saw; later rounds look again first. Only an exists or retry error
    // leads to another round, and after the eighth the last one is returned.
    for (int round = 0; round < 8; ++round) {
        if (round > 0) {
            bool changed = false;
            if (platform::error again = place.look_again(changed))
                return outcome(file_status::output_failed, again);
        }
        if (place.held() == platform::held_kind::directory)
            return outcome(file_status::output_failed, platform::error_is_directory());
        if (platform::error refused = place.may_write_into())
            return outcome(file_status::output_failed, refused);
        platform::file f;
        e = place.open_to_append(f);
        if (e == 0) {
            handle = f.native;
            // The caller owns the handle from here, so f must not keep it.
            f.native = -1;
            return {};
        }
        if (e != platform::error_exists() && e != platform::error_retry()) break;
    }
    return outcome(file_status::output_failed, e);
}

}  // namespace vokpak
