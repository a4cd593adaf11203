// Chunks of samples: the bytes an encode writes (worked by hand, and against the layout written
// out here sample by sample), every sample back from a decode, and every refusal with nothing
// written, through C++ and through C.
#include "vokpak/chunk.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "support.hpp"
#include "vokpak/error.hpp"
#include "vokpak/vokpak.h"

namespace {

using test::bytes;
using samples = std::vector<std::uint16_t>;

constexpr std::uint8_t sentinel = 0xA5;
// Both bytes are alike, so the value looks the same in memory whatever the byte order.
constexpr std::uint16_t word_sentinel = 0xA5A5;

// Builds the 16 bytes in front of the payload: four of magic, the version, the mode (0 packed, 1
// raw), two reserved zeros and the sample count. It checks nothing, so the tests can also use it
// for headers that must be refused.
bytes header(std::uint8_t mode, std::uint64_t n) {
    bytes h = {0x56, 0x4B, 0x31, 0x32, 1, mode, 0, 0};
    // The count is written low byte first whatever the machine's order: 26 gives 0x1A and then
    // seven zeros.
    for (int i = 0; i < 8; ++i) h.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    return h;
}

// The left side is taken by value, so appending changes a copy and a chunk used in several sums
// stays as it was.
bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The chunk of `s` as the layout gives it, one sample at a time: group j of a record's block
// holds sample j's 12 bits, then sample j + 12's.
bytes reference_chunk(const samples& s) {
    // One sample above 4095 makes the whole chunk raw; there is no mixing of packed and raw
    // records within a chunk.
    bool fits = true;
    for (auto v : s) fits = fits && v <= 4095;
    bytes out = header(fits ? 0 : 1, s.size());
    // Shared by both loops. After the packed records it stands at the first of the up to 23
    // samples left, and in raw mode it is still 0, so the last loop writes either the tail or
    // everything.
    std::size_t i = 0;
    if (fits)
        for (; i + 24 <= s.size(); i += 24)
            for (std::size_t j = 0; j < 12; ++j) {
                const unsigned a = s[i + j], b = s[i + j + 12];
                // Two samples of 12 bits fill three bytes, high bits first: 0xABC and 0x123 make
                // 0xABC123, stored as AB C1 23. Twelve such groups give the 36 bytes of a block.
                const unsigned group = a << 12 | b;
                out.push_back(static_cast<std::uint8_t>(group >> 16));
                out.push_back(static_cast<std::uint8_t>(group >> 8));
                out.push_back(static_cast<std::uint8_t>(group));
            }
    // Samples outside a packed record take two bytes each, low byte first, the opposite order to
    // the packed groups: 4095 becomes FF 0F.
    for (; i < s.size(); ++i) {
        out.push_back(static_cast<std::uint8_t>(s[i] & 0xFF));
        out.push_back(static_cast<std::uint8_t>(s[i] >> 8));
    }
    return out;
}

// The range includes most itself. The seed makes a failure repeatable, but no test depends on
// particular values, since the expected bytes are worked out from the same samples.
samples random_samples(std::size_t n, std::uint16_t most, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<unsigned> d(0, most);
    samples s(n);
    for (auto& v : s) v = static_cast<std::uint16_t>(d(gen));
    return s;
}

// One whole record and two samples over. Samples 0 and 12 share the first group, and 1 and 13 the
// second: 0x001 and 0xFFF give 00 1F FF. The other ten groups are zero, hence the 30 zero bytes in
// the expected chunk, and the last two samples are stored as plain 16-bit values.
samples worked_samples() {
    samples s(26, 0);
    s[0] = 0xABC;
    s[1] = 0x001;
    s[12] = 0x123;
    s[13] = 0xFFF;
    s[24] = 4095;
    s[25] = 7;
    return s;
}

struct worked_case {
    const char* name;
    samples in;
    bytes chunk;
    vokpak::chunk_mode mode;
};
using test::PrintTo;

// Each case is a set of samples with the exact chunk and mode they must give; the same chunk is
// then used for decoding.
class WorkedChunks : public testing::TestWithParam<worked_case> {};

// Bytes worked out by hand from the layout.
INSTANTIATE_TEST_SUITE_P(
    Chunk, WorkedChunks,
    testing::Values(worked_case{"no samples", {}, header(0, 0), vokpak::chunk_mode::packed},
                    worked_case{"a record and two samples", worked_samples(),
                                header(0, 26) + bytes{0xAB, 0xC1, 0x23, 0x00, 0x1F, 0xFF} +
                                    bytes(30, 0) + bytes{0xFF, 0x0F, 0x07, 0x00},
                                vokpak::chunk_mode::packed},
                    worked_case{"a sample over 4095",
                                {1, 4096, 65535},
                                header(1, 3) + bytes{0x01, 0x00, 0x00, 0x10, 0xFF, 0xFF},
                                vokpak::chunk_mode::raw},
                    worked_case{"fewer than a record",
                                {0x123, 0xFFF},
                                header(0, 2) + bytes{0x23, 0x01, 0xFF, 0x0F},
                                vokpak::chunk_mode::packed}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "a sample over 4095"
        // becomes a_sample_over_4095. Names that differ only in punctuation would collide.
        std::string name = info.param.name;
        for (auto& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST_P(WorkedChunks, EncodeWritesTheseBytesAndDecodeGivesTheSamplesBack) {
    const auto& c = GetParam();
    // Eight bytes of extra room, to show that the encoder stops at the size it reports.
    bytes out(c.chunk.size() + 8, sentinel);
    const vokpak::chunk_result e = vokpak::encode_chunk(c.in, out);
    ASSERT_FALSE(e.error) << e.error.message();
    EXPECT_EQ(e.samples, c.in.size());
    EXPECT_EQ(e.bytes, c.chunk.size());
    EXPECT_EQ(e.mode, c.mode);
    EXPECT_EQ(bytes(out.begin(), out.begin() + c.chunk.size()), c.chunk);
    EXPECT_EQ(bytes(out.begin() + c.chunk.size(), out.end()), bytes(8, sentinel));

    // The hand-made chunk is read here, not the encoder's output, so an error made alike in both
    // directions cannot cancel out.
    const vokpak::chunk_info_result info = vokpak::chunk_info(c.chunk);
    ASSERT_FALSE(info.error);
    EXPECT_EQ(info.header.mode, c.mode);
    EXPECT_EQ(info.header.samples, c.in.size());

    // Three extra words: the decoder takes its count from the header and must not fill the room it
    // is given.
    samples back(c.in.size() + 3, word_sentinel);
    const vokpak::chunk_result d = vokpak::decode_chunk(c.chunk, back);
    ASSERT_FALSE(d.error) << d.error.message();
    EXPECT_EQ(d.samples, c.in.size());
    // On decoding, bytes counts the chunk that was read, header included, and not the bytes of the
    // samples written.
    EXPECT_EQ(d.bytes, c.chunk.size());
    EXPECT_EQ(samples(back.begin(), back.begin() + c.in.size()), c.in);
    EXPECT_EQ(samples(back.begin() + c.in.size(), back.end()), samples(3, word_sentinel));
}

// Counts around whole records, 12-bit samples and then any 16-bit ones, with one stray value
// among 12-bit ones in a record and in the last samples.
TEST(Chunk, EveryCountRoundTripsAsTheLayoutSays) {
    // The sizes lie just below, at and just above one and two records. The last, 98309, is 4096
    // records and 5 samples, enough to run through any loop over many records.
    for (std::size_t n : {1u, 23u, 24u, 25u, 47u, 48u, 49u, 1000u, 24u * 4096 + 5}) {
        for (std::uint16_t most : {std::uint16_t{4095}, std::uint16_t{65535}}) {
            SCOPED_TRACE(testing::Message() << n << " samples up to " << most);
            const samples in = random_samples(n, most, static_cast<std::uint32_t>(n + most));
            std::vector<samples> inputs = {in};
            // Only the 12-bit inputs get the stray variants, since a single value over the limit
            // must turn an otherwise packed chunk raw. 4096 is the smallest such value. The last
            // sample lies in the tail only when the count is no multiple of 24; otherwise it
            // closes the last record.
            if (most == 4095) {
                samples stray_record = in, stray_tail = in;
                stray_record[0] = 4096;
                stray_tail.back() = 0xF000;
                inputs.push_back(stray_record);
                inputs.push_back(stray_tail);
            }
            for (const samples& s : inputs) {
                const bytes expected = reference_chunk(s);
                // The bound covers the larger, raw form, so the same room suffices whichever mode
                // the samples lead to.
                bytes out(vokpak::chunk_bound(s.size()), sentinel);
                const vokpak::chunk_result e = vokpak::encode_chunk(s, out);
                ASSERT_FALSE(e.error);
                ASSERT_EQ(e.bytes, expected.size());
                ASSERT_EQ(bytes(out.begin(), out.begin() + e.bytes), expected);
                samples back(s.size());
                // Only the bytes written are passed on, because a chunk with bytes after its
                // payload is refused.
                const vokpak::chunk_result d =
                    vokpak::decode_chunk(std::span(out).first(e.bytes), back);
                ASSERT_FALSE(d.error);
                ASSERT_EQ(back, s);
            }
        }
    }
}

// A chunk with one thing off: each is refused, and the output keeps its bytes.
TEST(Chunk, DecodeRefusesBytesThatAreNoWholeChunk) {
    // 26 samples in packed form: 16 bytes of header, 36 for the record and 4 for the two samples
    // over, so size and header agree until a case changes one of them.
    const bytes good = header(0, 26) + bytes(36 + 4, 0x11);
    // Works on a copy, so each case differs from the base chunk in one byte only.
    auto with = [&](std::size_t at, std::uint8_t value) {
        bytes b = good;
        b[at] = value;
        return b;
    };
    struct {
        const char* name;
        // The size must match the header exactly. In raw mode 26 samples would need 52 bytes of
        // payload, not 40, and a count of 27 would need 42.
        bytes chunk;
    } cases[] = {
        {"empty", {}},
        {"a header cut short", bytes(good.begin(), good.begin() + 15)},
        {"another magic", with(3, '3')},
        {"version 0", with(4, 0)},
        {"version 2", with(4, 2)},
        {"mode 2", with(5, 2)},
        {"reserved byte 6", with(6, 1)},
        {"reserved byte 7", with(7, 0x80)},
        {"one byte short", bytes(good.begin(), good.end() - 1)},
        {"one byte over", good + bytes{0}},
        {"raw with a packed payload", with(5, 1)},
        {"a count past the payload", with(8, 27)},
        {"a count in the high byte", with(15, 1)},
        // 16 + 2N wraps to 16 in 64 bits: a reader that multiplied without care would take the
        // header alone for 2^63 samples.
        {"a raw count whose size wraps", header(1, std::uint64_t{1} << 63)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vokpak::chunk_info(c.chunk).error, vokpak::errc::bad_chunk);
        // More room than the 26 samples need, so a refusal cannot be put down to a short output.
        samples out(64, word_sentinel);
        const vokpak::chunk_result d = vokpak::decode_chunk(c.chunk, out);
        EXPECT_EQ(d.error, vokpak::errc::bad_chunk);
        EXPECT_EQ(d.samples, 0u);
        EXPECT_EQ(out, samples(64, word_sentinel));
    }
}

// Too little room, and buffers that overlap: refused, nothing written.
TEST(Chunk, EncodeAndDecodeRefuseTooLittleRoomAndOverlap) {
    const samples fits = random_samples(50, 4095, 1);  // packed: 16 + 72 + 4 bytes
    samples stray = fits;
    stray[3] = 5000;  // raw: 16 + 100 bytes
    struct {
        const char* name;
        // Refers to one of the two vectors above rather than copying it; both outlive the table.
        const samples& in;
        std::size_t room;
        // An empty error code stands for success, so the cases with exact room sit in the same
        // table as the refusals.
        std::error_code error;
    } cases[] = {
        {"packed, a byte short", fits, 91, vokpak::errc::output_too_small},
        {"packed, exactly", fits, 92, {}},
        {"raw, room for packed only", stray, 92, vokpak::errc::output_too_small},
        {"raw, a byte short", stray, 115, vokpak::errc::output_too_small},
        {"raw, exactly", stray, 116, {}},
    };
    // The room needed depends on the samples: 92 bytes do for the packed chunk, but one stray
    // value raises the need to 116. The encoder has to settle the mode before it writes anything,
    // or the refused output would not keep its bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes out(c.room, sentinel);
        EXPECT_EQ(vokpak::encode_chunk(c.in, out).error, c.error);
        if (c.error) {
            EXPECT_EQ(out, bytes(c.room, sentinel));
        }
    }

    // Allocated at the bound of 116 and then cut to the 92 bytes written, since decoding wants the
    // exact size.
    bytes chunk(vokpak::chunk_bound(50));
    const auto e = vokpak::encode_chunk(fits, chunk);
    ASSERT_FALSE(e.error);
    chunk.resize(e.bytes);
    // One word fewer than the 50 samples the header announces.
    samples short_out(49, word_sentinel);
    EXPECT_EQ(vokpak::decode_chunk(chunk, short_out).error, vokpak::errc::output_too_small);
    EXPECT_EQ(short_out, samples(49, word_sentinel));

    // Samples and chunk in one buffer, each way.
    std::vector<std::uint16_t> shared(200, 1);
    // The same 200 words seen as 400 bytes; access through unsigned bytes is allowed for any
    // object.
    const std::span<std::uint8_t> bytes_of(reinterpret_cast<std::uint8_t*>(shared.data()), 400);
    // The samples start at word 10, which is byte 20, inside the 92 bytes the chunk would take
    // from byte 0.
    EXPECT_EQ(vokpak::encode_chunk(std::span(shared).subspan(10, 50), bytes_of).error,
              std::errc::invalid_argument);
    // The chunk now lies in bytes 0 to 91, while the output below starts at word 20, byte 40.
    // There is plenty of room, so the overlap alone is refused.
    std::copy(chunk.begin(), chunk.end(), bytes_of.begin());
    EXPECT_EQ(
        vokpak::decode_chunk(bytes_of.first(chunk.size()), std::span(shared).subspan(20)).error,
        std::errc::invalid_argument);
    EXPECT_EQ(bytes(bytes_of.begin(), bytes_of.begin() + chunk.size()), chunk);
}

TEST(Chunk, BoundIsTheRawSizeAndSaturates) {
    // 16 bytes of header and two for each sample, so even no samples need 16.
    EXPECT_EQ(vokpak::chunk_bound(0), 16u);
    EXPECT_EQ(vokpak::chunk_bound(1000), 2016u);
    // Twice this count is SIZE_MAX - 1, and adding 16 would wrap to 14. A caller allocating that
    // would get a tiny buffer, so the result stays at the largest value instead.
    EXPECT_EQ(vokpak::chunk_bound(SIZE_MAX / 2), SIZE_MAX);
    EXPECT_EQ(vokpak_chunk_bound(7), 30u);
    EXPECT_EQ(vokpak_chunk_bound(SIZE_MAX), SIZE_MAX);
}

TEST(ChunkCInterface, EncodeInfoAndDecode) {
    // The first input gives a packed chunk and the second a raw one, so both modes pass through
    // the C calls.
    for (const samples& in : {worked_samples(), samples{1, 4096, 65535}}) {
        const bytes expected = reference_chunk(in);
        bytes out(vokpak_chunk_bound(in.size()), sentinel);
        std::size_t size = 0;
        vokpak_chunk_mode mode = VOKPAK_CHUNK_RAW;
        ASSERT_EQ(vokpak_chunk_encode(in.data(), in.size(), out.data(), out.size(), &size, &mode),
                  VOKPAK_OK);
        EXPECT_EQ(bytes(out.begin(), out.begin() + size), expected);
        // Byte 5 of the header is the mode, and anything but 0 there is raw.
        EXPECT_EQ(mode, expected[5] ? VOKPAK_CHUNK_RAW : VOKPAK_CHUNK_PACKED);

        std::uint64_t n = 0;
        vokpak_chunk_mode info_mode = VOKPAK_CHUNK_PACKED;
        ASSERT_EQ(vokpak_chunk_info(out.data(), size, &n, &info_mode), VOKPAK_OK);
        EXPECT_EQ(n, in.size());
        EXPECT_EQ(info_mode, mode);
        // Both results are optional: with null for each, the call just checks the chunk.
        EXPECT_EQ(vokpak_chunk_info(out.data(), size, nullptr, nullptr), VOKPAK_OK);

        samples back(in.size(), word_sentinel);
        std::size_t got = 0;
        ASSERT_EQ(vokpak_chunk_decode(out.data(), size, back.data(), back.size(), &got), VOKPAK_OK);
        EXPECT_EQ(got, in.size());
        EXPECT_EQ(back, in);
    }
    // No samples, even without buffers.
    std::uint8_t empty[16];
    std::size_t size = 0;
    // The chunk of no samples is the header alone, so 16 bytes are exactly enough. The mode may be
    // left out here too.
    ASSERT_EQ(vokpak_chunk_encode(nullptr, 0, empty, 16, &size, nullptr), VOKPAK_OK);
    std::size_t got = 9;
    EXPECT_EQ(vokpak_chunk_decode(empty, size, nullptr, 0, &got), VOKPAK_OK);
    EXPECT_EQ(got, 0u);
}

TEST(ChunkCInterface, EveryRefusalIsAStatusWithNothingWritten) {
    const samples in = worked_samples();
    bytes chunk(100);
    std::size_t size = 0;
    ASSERT_EQ(vokpak_chunk_encode(in.data(), in.size(), chunk.data(), chunk.size(), &size, nullptr),
              VOKPAK_OK);
    // Cut to the 56 bytes written, or the spare bytes at the end would make every decode below a
    // bad chunk.
    chunk.resize(size);
    bytes out(100, sentinel);
    samples words(100, word_sentinel);

    std::size_t n = 999;
    // After this refusal n is the bound, 16 + 2 * 26 = 68, although the packed chunk would take
    // only 56. A caller who allocates it has enough for either mode.
    EXPECT_EQ(vokpak_chunk_encode(in.data(), in.size(), out.data(), 10, &n, nullptr),
              VOKPAK_ERROR_OUTPUT_TOO_SMALL);
    EXPECT_EQ(n, vokpak_chunk_bound(in.size()));
    EXPECT_EQ(vokpak_chunk_encode(nullptr, 3, out.data(), 100, &n, nullptr),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vokpak_chunk_encode(in.data(), in.size(), nullptr, 100, &n, nullptr),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vokpak_chunk_encode(in.data(), in.size(), out.data(), 100, nullptr, nullptr),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(out, bytes(100, sentinel));

    n = 999;
    // One word short. Here the size reported is exact, since the header tells how many samples
    // there are.
    EXPECT_EQ(vokpak_chunk_decode(chunk.data(), chunk.size(), words.data(), 25, &n),
              VOKPAK_ERROR_OUTPUT_TOO_SMALL);
    EXPECT_EQ(n, 26u);
    // With its last byte missing the chunk no longer matches its header, so no count is given and
    // n becomes 0.
    EXPECT_EQ(vokpak_chunk_decode(chunk.data(), chunk.size() - 1, words.data(), 100, &n),
              VOKPAK_ERROR_BAD_CHUNK);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(vokpak_chunk_decode(nullptr, 16, words.data(), 100, &n),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vokpak_chunk_decode(chunk.data(), chunk.size(), words.data(), 100, nullptr),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(words, samples(100, word_sentinel));

    std::uint64_t count = 5;
    // One byte less than a header. The count is set to 0 rather than left at 5, so a caller who
    // ignores the status does not use a stale number.
    EXPECT_EQ(vokpak_chunk_info(chunk.data(), 15, &count, nullptr), VOKPAK_ERROR_BAD_CHUNK);
    EXPECT_EQ(count, 0u);
    EXPECT_STREQ(vokpak_status_text(VOKPAK_ERROR_BAD_CHUNK), "not a vokpak chunk");
}

}  // namespace
