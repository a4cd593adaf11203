#include "vokpak/error.hpp"

#include <string>

#include "common/failure_kinds.hpp"
#include "vokpak/file_engine.hpp"

namespace vokpak {

namespace {

class vokpak_category final : public std::error_category {
  public:
    const char* name() const noexcept override { return "vokpak"; }

    std::string message(int value) const override {
        const auto* k = detail::kind_of(static_cast<errc>(value));
        if (k && k->message) return k->message;
        return "unknown vokpak error " + std::to_string(value);
    }

    // An output that exists is the generic condition of a file that exists, so that code which
    // checks for std::errc::file_exists sees it too.
    std::error_condition default_error_condition(int value) const noexcept override {
        const auto* k = detail::kind_of(static_cast<errc>(value));
        if (k && k->generic) return std::make_error_condition(*k->generic);
        return {value, *this};
    }
};

}  // namespace

const std::error_category& error_category() noexcept {
    static const vokpak_category category;
    return category;
}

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

}  // namespace vokpak
