// The streaming packer and unpacker: input in pieces of any size gives the bytes of one call over
// the whole input, the incomplete unit carried between pieces, and finish() counts what is left.
#include "vokpak/stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "support.hpp"
#include "vokpak/buffers.hpp"
#include "vokpak/error.hpp"

namespace {

using test::bytes;

constexpr std::uint8_t sentinel = 0xA5;

// One call over all of `input`.
template <typename Stream>
bytes one_call(const bytes& input) {
    bytes out(input.size() / Stream::input_unit * Stream::output_unit);
    const vokpak::buffer_result r = std::is_same_v<Stream, vokpak::packer>
                                        ? vokpak::pack(input, out)
                                        : vokpak::unpack(input, out);
    EXPECT_FALSE(r.error);
    return out;
}

// Feeds `input` to `s` in pieces of the sizes `next_piece` gives, each into an output of exactly
// output_size() with a sentinel after it, and returns everything written.
template <typename Stream, typename Next>
bytes in_pieces(Stream& s, const bytes& input, Next next_piece) {
    bytes all;
    for (std::size_t at = 0; at < input.size();) {
        const std::size_t n = std::min(static_cast<std::size_t>(next_piece()), input.size() - at);
        const std::size_t expected_out = s.output_size(n);
        bytes out(expected_out + 1, sentinel);
        const vokpak::buffer_result r =
            s.update(std::span(input).subspan(at, n), std::span(out).first(expected_out));
        EXPECT_FALSE(r.error) << r.error.message();
        EXPECT_EQ(r.bytes_read, n);
        EXPECT_EQ(r.bytes_written, expected_out);
        EXPECT_EQ(out.back(), sentinel);
        all.insert(all.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(expected_out));
        at += n;
        EXPECT_EQ(s.held(), (at) % Stream::input_unit);
    }
    return all;
}

template <typename Stream>
class Streams : public testing::Test {};
using stream_types = testing::Types<vokpak::packer, vokpak::unpacker>;
class stream_names {
  public:
    template <typename T>
    static std::string GetName(int) {
        return std::is_same_v<T, vokpak::packer> ? "packer" : "unpacker";
    }
};
TYPED_TEST_SUITE(Streams, stream_types, stream_names);

// Pieces of one fixed size, around the unit sizes and up to a whole chunk, over an input that
// ends inside a unit.
TYPED_TEST(Streams, PiecesOfEverySizeGiveTheBytesOfOneCall) {
    const bytes input = test::random_bytes(100 * 48 + 29, 17);
    const bytes expected = one_call<TypeParam>(input);
    for (std::size_t piece : {1, 2, 7, 35, 36, 37, 47, 48, 49, 95, 96, 97, 1000, 4096, 65536}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        TypeParam s;
        EXPECT_EQ(in_pieces(s, input, [&] { return piece; }), expected);
        EXPECT_EQ(s.finish(), input.size() % TypeParam::input_unit);
    }
}

TYPED_TEST(Streams, RandomPiecesGiveTheBytesOfOneCall) {
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        std::mt19937 rng(seed);
        const bytes input = test::random_bytes(rng() % 300000, seed);
        // Mostly small pieces, and now and then a large or an empty one.
        auto next_piece = [&] {
            const std::uint32_t kind = rng() % 10;
            return kind == 0 ? std::size_t{0} : kind == 1 ? rng() % 70000 : rng() % 100;
        };
        TypeParam s;
        EXPECT_EQ(in_pieces(s, input, next_piece), one_call<TypeParam>(input));
        EXPECT_EQ(s.finish(), input.size() % TypeParam::input_unit);
    }
}

// An output too small takes nothing: the held bytes stay, and the same piece can follow into a
// larger output as if the failed call had not been made.
TYPED_TEST(Streams, OutputTooSmallTakesNothing) {
    const bytes input = test::random_bytes(5 * 48, 3);
    TypeParam s;
    bytes first(s.output_size(30));
    ASSERT_FALSE(s.update(std::span(input).first(30), first).error);

    const auto rest = std::span(input).subspan(30);
    const std::size_t needed = s.output_size(rest.size());
    bytes small(needed - 1, sentinel);
    const vokpak::buffer_result refused = s.update(rest, small);
    EXPECT_EQ(refused.error, vokpak::errc::output_too_small);
    EXPECT_EQ(refused.bytes_read, 0u);
    EXPECT_EQ(refused.bytes_written, 0u);
    EXPECT_EQ(small, bytes(needed - 1, sentinel));
    EXPECT_EQ(s.held(), 30u);

    bytes second(needed);
    const vokpak::buffer_result r = s.update(rest, second);
    EXPECT_FALSE(r.error);
    first.insert(first.end(), second.begin(), second.end());
    EXPECT_EQ(first, one_call<TypeParam>(input));
}

// After finish() the stream takes nothing more until reset(), which starts it afresh.
TYPED_TEST(Streams, FinishEndsTheStreamAndResetStartsANewOne) {
    const bytes input = test::random_bytes(200, 5);
    TypeParam s;
    bytes out(s.output_size(50));
    ASSERT_FALSE(s.update(std::span(input).first(50), out).error);
    const std::size_t left = 50 % TypeParam::input_unit;
    EXPECT_EQ(s.finish(), left);
    EXPECT_EQ(s.finish(), left);
    EXPECT_TRUE(s.finished());

    bytes more(s.output_size(100) + 1, sentinel);
    const vokpak::buffer_result after = s.update(std::span(input).first(100), more);
    EXPECT_EQ(after.error, vokpak::errc::finished);
    EXPECT_EQ(after.bytes_read, 0u);
    EXPECT_EQ(more, bytes(more.size(), sentinel));

    s.reset();
    EXPECT_FALSE(s.finished());
    EXPECT_EQ(s.held(), 0u);
    EXPECT_EQ(in_pieces(s, input, [] { return 13; }), one_call<TypeParam>(input));
}

TYPED_TEST(Streams, PieceOverlappingTheOutputIsRefused) {
    bytes buffer = test::random_bytes(400, 6);
    const bytes before = buffer;
    TypeParam s;
    const std::span<const std::uint8_t> in(buffer.data(), 200);
    const vokpak::buffer_result r = s.update(in, std::span(buffer).subspan(100, 300));
    EXPECT_EQ(r.error, std::errc::invalid_argument);
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(s.held(), 0u);
}

// The output sizes of pieces too large to address saturate rather than wrap around, so that no
// output span passes as large enough.
TEST(StreamSizes, OutputSizeOfAHugePieceDoesNotWrapAround) {
    constexpr std::size_t most = std::numeric_limits<std::size_t>::max();
    vokpak::unpacker u;
    EXPECT_EQ(u.output_size(most), most);
    vokpak::packer p;
    EXPECT_EQ(p.output_size(most), most / 48 * 36);
    bytes some(10);
    ASSERT_FALSE(p.update(some, {}).error);
    EXPECT_EQ(p.output_size(38), 36u);
    EXPECT_EQ(p.output_size(37), 0u);
}

}  // namespace
