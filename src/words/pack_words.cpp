#include "words/pack_words.hpp"

#include "vokpak/block_codec.hpp"
#include "vokpak/file_names.hpp"

namespace vokpak::cli {

std::string output_name(const std::string& input) {
    return input.substr(0, input.find('.', last_component(input))) + std::string(packed_extension);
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

std::array<std::string, 3> statistics_lines(std::uint64_t bytes_read) {
    const statistics s = statistics_of(bytes_read);
    return {"Bytes Read    = " + std::to_string(s.read),
            "Bytes Written = " + std::to_string(s.written),
            "Compressed by: " + std::to_string(s.percent) + "%"};
}

std::string trailing_warning(std::uint64_t bytes_read) {
    const auto trailing = bytes_read % record_size;
    if (trailing == 0) return {};
    return "warning: " + std::to_string(trailing) + (trailing == 1 ? " byte" : " bytes") +
           " after the last whole 48-byte record not packed";
}

}  // namespace vokpak::cli
