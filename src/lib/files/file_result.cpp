// What a file result says: its error code, its status's name and the tools' words, from the list
// of failure kinds.
#include <string>

#include "common/failure_kinds.hpp"
#include "platform/platform.hpp"
#include "vokpak/error.hpp"
#include "vokpak/file_result.hpp"

namespace vokpak {

namespace {

// The words of a result's row, in an unpacking run's words where it has its own.
failure_text describe(const file_result& r, const std::string& input, const std::string& output,
                      bool unpacking) {
    const auto* k = detail::kind_of(r.status);
    if (!k) return {input, "no failure"};
    const std::string& name = k->names_input ? input : output;
    switch (k->from) {
        case detail::reason_from::system:
            return {name, system_error_text(r.error)};
        case detail::reason_from::memory:
            return {name, out_of_memory_text()};
        case detail::reason_from::words:
            break;
    }
    const char* words = unpacking && k->unpack_reason ? k->unpack_reason : k->reason;
    return {name, words ? detail::with_unit(words, r.input_unit) : k->c_text};
}

}  // namespace

std::error_code error_code_of(const file_result& result) noexcept {
    const auto* k = detail::kind_of(result.status);
    if (!k) return std::make_error_code(std::errc::invalid_argument);
    if (result.status == file_status::ok) return {};
    if (k->own) return *k->own;
    // A failed system call: the engine always names the system's error, and a failure is never
    // reported as success even if it did not.
    if (result.error == 0) return std::make_error_code(std::errc::io_error);
    return {result.error, std::system_category()};
}

std::string system_error_text(int error) {
    return platform::error_text(error);
}

std::string out_of_memory_text() {
    return platform::error_text(platform::error_no_memory());
}

const char* file_status_name(file_status status) noexcept {
    const auto* k = detail::kind_of(status);
    return k ? k->name : "unknown";
}

failure_text describe_failure(const file_result& r, const std::string& input,
                              const std::string& output) {
    return describe(r, input, output, false);
}

failure_text describe_unpack_failure(const file_result& r, const std::string& input,
                                     const std::string& output) {
    return describe(r, input, output, true);
}

}  // namespace vokpak
