// What the front end hooks into a file engine run: the signal guard that removes the temporary
// file, and a progress line on standard error when that is a terminal.
#pragma once

#include <optional>
#include <string_view>

#include "progress.hpp"
#include "signal_guard.hpp"
#include "vokpak/file_engine.hpp"

namespace vokpak::cli {

// The progress line's timing. VOKPAK_PROGRESS_DELAY_MS, when set to a whole number, replaces
// the one-second delay before the line first shows, so that tests see it on short runs.
progress_meter::timing progress_timing_from_environment();

class run_events final : public file_events {
  public:
    // The progress line, named after `program`, is drawn only when standard error is a terminal.
    explicit run_events(std::string_view program);

    void temp_creating() noexcept override { guard_.hold(); }
    void temp_created(const temp_file& file) noexcept override { guard_.track(&file); }
    void temp_released() noexcept override { guard_.track(nullptr); }
    void progress(std::uint64_t done, std::uint64_t total) noexcept override {
        if (meter_) meter_->update(done, total);
    }
    // Wipes the progress line; call before anything else goes to the console.
    void finish() noexcept {
        if (meter_) meter_->finish();
    }

  private:
    signal_guard guard_;
    std::optional<progress_meter> meter_;
};

}  // namespace vokpak::cli
