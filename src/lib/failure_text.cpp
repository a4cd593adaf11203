/*
 * Turns a run's result into the path at fault and a reason: the platform layer words failed system
 * calls, and fixed texts cover conditions the engine finds itself.
 */
#include <string>

#include "platform/platform.hpp"
#include "vokpak/file_engine.hpp"

namespace vokpak {

std::string system_error_text(int error) {
    return platform::error_text(error);
}

std::string out_of_memory_text() {
    return platform::error_text(platform::error_no_memory());
}

failure_text describe_failure(const file_result& r, const std::string& input,
                              const std::string& output) {
    switch (r.status) {
        case file_status::ok:
            break;
        case file_status::input_failed:
            return {input, system_error_text(r.error)};
        case file_status::output_failed:
            return {output, system_error_text(r.error)};
        case file_status::same_file:
            return {output, "is the input file itself; not overwritten"};
        // The engine sets r.error here too, but this text does not use it.
        case file_status::output_exists:
            return {output, "already exists; not overwritten"};
        case file_status::partial_unit:
            return {input, "ends inside a unit of " + std::to_string(r.input_unit) + " bytes"};
    }
    // Reached for ok and for a value outside the enumeration, so a caller checks the status first.
    return {input, "no failure"};
}

}  // namespace vokpak
