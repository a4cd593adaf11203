#include "vokpak/error.hpp"

#include <string>

namespace vokpak {

namespace {

class vokpak_category final : public std::error_category {
  public:
    const char* name() const noexcept override { return "vokpak"; }

    std::string message(int value) const override {
        switch (static_cast<errc>(value)) {
            case errc::same_file:
                return "the output is the input file itself";
            case errc::output_exists:
                return "the output already exists";
            case errc::partial_unit:
                return "the input ends inside a unit";
            case errc::output_too_small:
                return "the output buffer is too small";
            case errc::finished:
                return "the stream is already finished";
        }
        return "unknown vokpak error " + std::to_string(value);
    }

    // An output that exists is the generic condition of a file that exists, so that code which
    // checks for std::errc::file_exists sees it too.
    std::error_condition default_error_condition(int value) const noexcept override {
        if (static_cast<errc>(value) == errc::output_exists)
            return std::make_error_condition(std::errc::file_exists);
        return {value, *this};
    }
};

}  // namespace

const std::error_category& error_category() noexcept {
    static const vokpak_category category;
    return category;
}

std::error_code error_code_of(const file_result& result) noexcept {
    switch (result.status) {
        case file_status::ok:
            return {};
        case file_status::input_failed:
        case file_status::output_failed:
            // The engine always names the system's error of a failed call; a failure is never
            // reported as success even if it did not.
            if (result.error == 0) return std::make_error_code(std::errc::io_error);
            return {result.error, std::system_category()};
        case file_status::same_file:
            return errc::same_file;
        case file_status::output_exists:
            return errc::output_exists;
        case file_status::partial_unit:
            return errc::partial_unit;
    }
    return std::make_error_code(std::errc::invalid_argument);
}

}  // namespace vokpak
