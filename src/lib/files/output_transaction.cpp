#include "files/output_transaction.hpp"

namespace vokpak::detail {

verdict judge_held(const platform::output_place& place, const platform::file_id* input,
                   const file_options& options) {
    const platform::held_kind held = place.held();
    if (held == platform::held_kind::nothing) return {};
    if (input && place.is(*input)) return {file_status::same_file, 0};
    if (held != platform::held_kind::stream && !options.replace_existing)
        return {file_status::output_exists, platform::error_exists()};
    if (held == platform::held_kind::directory)
        return {file_status::output_failed, platform::error_is_directory()};
    if (platform::error e = place.may_replace()) return {file_status::output_failed, e};
    return {};
}

platform::error output_transaction::create() {
    if (events_) events_->temp_creating();
    open_ = true;
    if (platform::error e = place_.create(temp_)) return e;
    if (events_) events_->temp_created(view_);
    return 0;
}

void output_transaction::abort() noexcept {
    if (!open_) return;
    open_ = false;
    temp_.discard();
    if (events_) events_->temp_released();
}

// An older output is replaced only by data that will survive a crash.
verdict output_transaction::sync() {
    if (synced_) return {};
    if (platform::error e = temp_.data.sync()) return {file_status::output_failed, e};
    synced_ = true;
    return {};
}

// What the name holds now, held to the rules of the start when it is no longer what was seen
// then: a file that appeared, or took another's place, meanwhile. A stream that appeared has
// nothing this run could still write into it, and is left alone.
verdict output_transaction::look_again() {
    bool changed = false;
    if (platform::error e = place_.look_again(changed)) return {file_status::output_failed, e};
    if (!changed) return {};
    if (place_.held() == platform::held_kind::stream)
        return {file_status::output_failed, platform::error_exists()};
    return judge_held(place_, input_, options_);
}

// The finished file takes the output name in one step where nothing is there, so that a
// process killed at any instant leaves either nothing or the whole output; an older output is
// replaced through a short name of the file's own that lasts from the call that gives it to the
// rename right after. The file takes the owner and permissions of what the name holds only once
// a look has found it there, as it would have at the start: where nothing was, the link's
// refusal is that look. A file that took the name, or left it, between the last look and the
// placing is looked at and held to the rules in its turn.
verdict output_transaction::place() {
    bool look = place_.held() != platform::held_kind::nothing;
    for (;;) {
        if (look)
            if (verdict v = look_again(); v.status != file_status::ok) return v;
        look = true;
        const bool replacing = place_.held() != platform::held_kind::nothing;
        if (replacing)
            if (verdict v = sync(); v.status != file_status::ok) return v;
        if (platform::error e = place_.adopt(temp_)) return {file_status::output_failed, e};
        if (events_) events_->temp_creating();
        const platform::error placed =
            replacing ? place_.place_over(temp_) : place_.place_new(temp_);
        if (placed == 0) return {};
        if (events_) events_->temp_created(view_);
        const bool moved =
            replacing ? placed == platform::error_retry() : placed == platform::error_exists();
        if (!moved) return {file_status::output_failed, placed};
    }
}

verdict output_transaction::commit() {
    if (place_.held() != platform::held_kind::nothing)
        if (verdict v = sync(); v.status != file_status::ok) return v;
    if (platform::error e = place_.finish(temp_)) return {file_status::output_failed, e};
    if (verdict v = place(); v.status != file_status::ok) return v;
    // A late write error that the last close still reports takes a new output away again. One
    // that replaced another file was synced before it took the name and stays: the file it
    // replaced is gone, and taking it away too would leave nothing of either.
    const platform::error closed = temp_.data.close();
    if (closed && !synced_) place_.withdraw(temp_);
    open_ = false;
    if (events_) events_->temp_released();
    if (closed) return {file_status::output_failed, closed};
    return {};
}

}  // namespace vokpak::detail
