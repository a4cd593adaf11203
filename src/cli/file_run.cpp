#include "file_run.hpp"

#include <new>

#include "console.hpp"
#include "run_events.hpp"

namespace vokpak::cli {

std::optional<file_result> run_file_operation(std::string_view program, const std::string& input,
                                              const std::string& output, file_operation operation,
                                              failure_words describe) {
    run_events events(program);
    file_result r;
    try {
        r = operation(input, output, &events);
    } catch (const std::bad_alloc&) {
        // Caught so that the stack unwinds: the engine's temporary file is removed on the way.
        events.finish();
        report(program, input, out_of_memory_text());
        return std::nullopt;
    }
    // The progress line goes before anything else reaches the console.
    events.finish();
    if (r.status == file_status::ok) return r;
    const failure_text f = describe(r, input, output);
    report(program, f.name, f.reason);
    return std::nullopt;
}

}  // namespace vokpak::cli
