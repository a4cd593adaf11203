#include "vokpak/record_code.hpp"

namespace vokpak {

namespace {

// Appends the binary digits of `v` for the weights from `top` down to `last`; a byte value is
// below twice each weight, so every quotient is 0 or 1.
void append_digits(std::string& out, std::int32_t v, std::int32_t top, std::int32_t last) {
    for (std::int32_t w = top; w >= last; w /= 2) {
        if (v / w == 1) {
            out += '1';
            v -= w;
        } else {
            out += '0';
        }
    }
}

}  // namespace

std::string word_code(const std::int32_t& first, const std::int32_t& second) {
    std::string code;
    code.reserve(word_code_bits);
    append_digits(code, first, 128, 1);
    append_digits(code, second, 128, 16);
    return code;
}

std::string record_code(const record_pairs& pairs) {
    constexpr int half = pairs_per_record / 2;
    std::string code;
    code.reserve(record_code_bits);
    for (int j = 0; j < half; ++j) {
        code += word_code(pairs[j].first, pairs[j].second);
        code += word_code(pairs[j + half].first, pairs[j + half].second);
    }
    return code;
}

}  // namespace vokpak
