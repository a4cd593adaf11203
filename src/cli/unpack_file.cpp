#include <cerrno>
#include <cstring>
#include <new>

#include "front_end.hpp"
#include "run_events.hpp"
#include "unpack.hpp"
#include "vokpak/file_engine.hpp"

namespace vokpak::cli {

int unpack_file(const std::string& input, const std::string& output) {
    run_events events(unpacker_name);
    file_result r;
    try {
        r = unpack_file_to(input, output, &events);
    } catch (const std::bad_alloc&) {
        // Caught so that the stack unwinds: the engine's temporary file is removed on the way.
        events.finish();
        report(unpacker_name, input, std::strerror(ENOMEM));
        return exit_failure;
    }
    events.finish();
    auto fail = [](const std::string& name, std::string_view reason) {
        report(unpacker_name, name, reason);
        return exit_failure;
    };
    switch (r.status) {
        case file_status::ok:
            return exit_ok;
        case file_status::input_failed:
            return fail(input, std::strerror(r.error));
        case file_status::output_failed:
            return fail(output, std::strerror(r.error));
        case file_status::same_file:
            return fail(output, "is the input file itself; not overwritten");
        case file_status::output_exists:
            return fail(output, "already exists; not overwritten");
        case file_status::partial_unit:
            return fail(input, "not a packed file (its size is not a multiple of 36 bytes)");
    }
    return fail(input, "unknown failure");
}

}  // namespace vokpak::cli
