// Removes the run's temporary output file when SIGINT, SIGTERM or SIGHUP stops the process,
// then lets the signal end the process as it would have. The handlers exist only while the
// temporary file does, so a signal never removes a file this run did not create; the signals
// are held back while the file is being made, so that none ends the run in between. A signal
// that the parent set to be ignored stays ignored.
#pragma once

#include <csignal>

#include "vokpak/file_engine.hpp"

namespace vokpak::cli {

class signal_guard final : public file_events {
  public:
    signal_guard() = default;
    ~signal_guard() override;
    signal_guard(const signal_guard&) = delete;
    signal_guard& operator=(const signal_guard&) = delete;

    void temp_creating() noexcept override;
    void temp_created(const temp_file& file) noexcept override;
    void temp_released() noexcept override;

  private:
    static constexpr int watched[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous[3] = {};
    bool installed[3] = {};
    sigset_t unblocked{};  // the signal mask from before temp_creating()
    bool blocked = false;
};

}  // namespace vokpak::cli
