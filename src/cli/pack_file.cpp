#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "front_end.hpp"
#include "run_events.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/file_engine.hpp"

namespace vokpak::cli {

std::string output_name(const std::string& input) {
    const auto slash = input.find_last_of('/');
    const auto base = slash == std::string::npos ? 0 : slash + 1;
    return input.substr(0, input.find('.', base)) + ".zvk";
}

namespace {

struct statistics {
    std::int64_t read;     // bytes of whole byte pairs
    std::int64_t written;  // counted at three quarters of what was read
    std::int64_t percent;
};

statistics statistics_of(std::uint64_t bytes_read) {
    const auto n = static_cast<std::int64_t>(bytes_read & ~std::uint64_t{1});
    const std::int64_t w = n - n / 4;
    // (n - w) * 100 overflows 64 bits only past 3.6e17 bytes; the wide product keeps it exact.
    __extension__ typedef __int128 wide;
    const std::int64_t p = n == 0 ? 0 : static_cast<std::int64_t>(wide{n - w} * 100 / n);
    return {n, w, p};
}

}  // namespace

int pack_file(const std::string& input) {
    const std::string output = output_name(input);
    run_events events("vokpak");
    file_result r;
    try {
        r = pack_file_to(input, output, &events);
    } catch (const std::bad_alloc&) {
        // Caught so that the stack unwinds: the engine's temporary file is removed on the way.
        events.finish();
        report(input, std::strerror(ENOMEM));
        return exit_failure;
    }
    events.finish();
    switch (r.status) {
        case file_status::ok:
            break;
        case file_status::input_failed:
            report(input, std::strerror(r.error));
            return exit_failure;
        case file_status::output_failed:
            report(output, std::strerror(r.error));
            return exit_failure;
        case file_status::same_file:
            report(output, "is the input file itself; not overwritten");
            return exit_failure;
        case file_status::output_exists:  // the packer replaces older outputs; kept for safety
            report(output, "already exists; not overwritten");
            return exit_failure;
        case file_status::partial_unit:  // the packer accepts trailing bytes
            report(input, "ends inside a record");
            return exit_failure;
    }
    const statistics s = statistics_of(r.bytes_read);
    print_line("Bytes Read    = " + std::to_string(s.read));
    print_line("Bytes Written = " + std::to_string(s.written));
    print_line("Compressed by: " + std::to_string(s.percent) + "%");
    if (const auto trailing = r.bytes_read % record_size; trailing != 0) {
        report(input, "warning: " + std::to_string(trailing) +
                          (trailing == 1 ? " byte" : " bytes") +
                          " after the last whole 48-byte record not packed");
    }
    return exit_ok;
}

}  // namespace vokpak::cli
