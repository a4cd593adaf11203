// Events of a run that may also stop it while it waits. The file engine looks for this class
// behind the file_events it is given: a run whose events are stoppable_events asks them whenever
// a signal cuts one of its waits short (a FIFO's open waiting for its writer, a read waiting for
// input, a write waiting for room), and stops where they say so.
#pragma once

#include "vokpak/cxx_version.hpp"

#include "vokpak/export.hpp"
#include "vokpak/file_engine.hpp"

namespace vokpak {

class VOKPAK_API stoppable_events : public file_events {
  public:
    // Asked on the running thread, after a signal handler ran, while the run waits; true stops
    // the run as a failure of the call that waited (input_failed or output_failed, with the
    // system's error for an interrupted call), which leaves no output changed, as any failure
    // does. False waits on.
    virtual bool stop_requested() noexcept = 0;
};

}  // namespace vokpak
