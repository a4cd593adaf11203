#include "vokpak/error.hpp"

#include <string>

#include "common/failure_kinds.hpp"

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

}  // namespace vokpak
