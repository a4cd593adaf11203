/*
 * Checks the 12-bit text code of a byte pair against literals and a bit-by-bit rebuild, then uses
 * that code to check how a record's 24 pairs are ordered in its 288-character code.
 */
#include "vokpak/record_code.hpp"

#include <gtest/gtest.h>

namespace {

using vokpak::record_code;
using vokpak::record_pairs;
using vokpak::word_code;

TEST(WordCode, KeepsFirstByteAndHighHalfOfSecond) {
    struct {
        std::int32_t first, second;
        const char* code;
    } cases[] = {{0x12, 0x34, "000100100011"}, {0xA5, 0x5A, "101001010101"},
                 {0x00, 0x0F, "000000000000"}, {0xFF, 0xF0, "111111111111"},
                 {0x80, 0x08, "100000000000"}, {0x01, 0x10, "000000010001"}};
    for (const auto& c : cases) EXPECT_EQ(word_code(c.first, c.second), c.code);
}

TEST(WordCode, EqualsTwelveHighBitsOfEveryPairValue) {
    for (int v = 0; v < 65536; ++v) {
        std::string expected;
        // Bits 15 to 4 of v are the first byte and the second's high half; the low four bits are
        // dropped.
        for (int bit = 15; bit >= 4; --bit) expected += (v >> bit) & 1 ? '1' : '0';
        ASSERT_EQ(word_code(v >> 8, v & 0xFF), expected) << v;
    }
}

record_pairs counting_record() {  // byte n of the record holds n
    record_pairs pairs;
    // Every first byte differs, so no two pairs share a code and a misplaced pair shows.
    for (int k = 0; k < 24; ++k) pairs[k] = {2 * k, 2 * k + 1};
    return pairs;
}

TEST(RecordCode, InterleavesPairJWithPairJPlusTwelve) {
    const record_pairs pairs = counting_record();
    const std::string code = record_code(pairs);
    ASSERT_EQ(code.size(), 288u);
    const int order[] = {0, 12, 1, 13, 2, 14, 3, 15, 4,  16, 5,  17,
                         6, 18, 7, 19, 8, 20, 9, 21, 10, 22, 11, 23};
    for (int i = 0; i < 24; ++i) {
        const auto& p = pairs[order[i]];
        EXPECT_EQ(code.substr(12 * i, 12), word_code(p.first, p.second)) << "slot " << i;
    }
    // Literals independent of word_code: pairs 0 (0, 1) and 12 (24, 25), then 11 (22, 23) and 23
    // (46, 47).
    EXPECT_EQ(code.substr(0, 24), "000000000000000110000001");
    EXPECT_EQ(code.substr(264, 24), "000101100001001011100010");
}

}  // namespace
