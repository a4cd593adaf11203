#include "file_run.hpp"

#include <new>

#include "console.hpp"
#include "run_events.hpp"

namespace vokpak::cli {

std::optional<file_result> run_file_operation(std::string_view program, const file_endpoint& input,
                                              const file_endpoint& output, file_operation operation,
                                              failure_words describe) {
    const std::string input_name = input.standard ? std::string(standard_input_name) : input.path;
    const std::string output_name =
        output.standard ? std::string(standard_output_name) : output.path;
    run_events events(program);
    file_result r;
    try {
        r = operation(input, output, &events);
    } catch (const std::bad_alloc&) {
        // Caught so that the stack unwinds: the engine's temporary file is removed on the way.
        events.finish();
        report(program, input_name, out_of_memory_text());
        return std::nullopt;
    }
    // The progress line goes before anything else reaches the console.
    events.finish();
    if (r.status == file_status::ok) return r;
    const failure_text f = describe(r, input_name, output_name);
    report(program, f.name, f.reason);
    return std::nullopt;
}

}  // namespace vokpak::cli
