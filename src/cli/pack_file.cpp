#include <cstdint>
#include <string>

#include "console.hpp"
#include "file_run.hpp"
#include "pack.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/file_names.hpp"

namespace vokpak::cli {

std::string output_name(const std::string& input) {
    return input.substr(0, input.find('.', last_component(input))) + ".zvk";
}

statistics statistics_of(std::uint64_t bytes_read) {
    const auto n = static_cast<std::int64_t>(bytes_read & ~std::uint64_t{1});
    const std::int64_t q = n / 4;  // n - w, as n is even
    const std::int64_t w = n - q;
    // The share (n - w) * 100 / n is 100q / (4q + r) with r = n % 4, which is 0 or 2: 25 for
    // r = 0, and 50q / (2q + 1) = 25 - 25 / (2q + 1) for r = 2, which rounds down to 24 from
    // q = 12 on. Taken so, no product can overflow, for any count.
    std::int64_t p = 0;
    if (n > 0) p = n % 4 == 0 ? 25 : q >= 12 ? 24 : 50 * q / (2 * q + 1);
    return {n, w, p};
}

int pack_file(const std::string& input) {
    const std::string output = output_name(input);
    const auto r =
        run_file_operation(packer_name, file_endpoint::file(input), file_endpoint::file(output),
                           &pack_file_to, &describe_failure);
    if (!r) return exit_failure;
    const statistics s = statistics_of(r->bytes_read);
    print_line("Bytes Read    = " + std::to_string(s.read));
    print_line("Bytes Written = " + std::to_string(s.written));
    print_line("Compressed by: " + std::to_string(s.percent) + "%");
    if (const auto trailing = r->bytes_read % record_size; trailing != 0) {
        report(packer_name, input,
               "warning: " + std::to_string(trailing) + (trailing == 1 ? " byte" : " bytes") +
                   " after the last whole 48-byte record not packed");
    }
    return exit_ok;
}

}  // namespace vokpak::cli
