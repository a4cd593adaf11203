// The events of a file call run from Python: a wait that a signal cuts short runs the Python
// signal handlers, and stops the run when one raises, as Python's own blocking calls do.
#pragma once

#include <Python.h>

#include "vokpak/stoppable_events.hpp"

namespace vokpak_python {

class signal_events final : public vokpak::stoppable_events {
  public:
    // Called without the interpreter lock, on the thread that made the call; the exception a
    // handler raised (KeyboardInterrupt for SIGINT) is left set for that thread to raise once the
    // run has returned.
    bool stop_requested() noexcept override {
        const PyGILState_STATE state = PyGILState_Ensure();
        const bool raised = PyErr_CheckSignals() != 0;
        PyGILState_Release(state);
        return raised;
    }
};

}  // namespace vokpak_python
