// 12-bit samples in pieces (vokpak::sample_packer, vokpak::sample_unpacker) and through the C
// interface: pieces of any count give the blocks and samples of one call over the whole, a
// sample over 4095 is refused with its index in the piece and nothing taken or written.
#include "vokpak/sample_stream.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support.hpp"
#include "vokpak/error.hpp"
#include "vokpak/samples.hpp"
#include "vokpak/vokpak.h"

namespace {

using test::random_samples;
using bytes = std::vector<std::uint8_t>;
using samples = std::vector<std::uint16_t>;

// Gives the one-call result the piecewise output is compared with. It covers whole records only,
// 36 bytes for each 24 samples, so a remainder adds nothing: 1213 samples give 50 blocks, 1800
// bytes.
bytes packed_whole(const samples& s) {
    bytes out(vokpak::packed_samples_size(s.size()));
    EXPECT_FALSE(vokpak::pack_samples(s, out).error);
    return out;
}

// Cuts of 0 to 100 items at a time, from a seeded generator.
std::vector<std::size_t> cuts(std::size_t total, std::uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<std::size_t> out;
    for (std::size_t at = 0; at < total;) {
        // A cut of 0 leaves at where it was and the loop draws again, so empty pieces are
        // exercised too. The minimum trims the last cut, so the cuts add up to exactly total.
        const std::size_t n = std::min<std::size_t>(gen() % 101, total - at);
        out.push_back(n);
        at += n;
    }
    return out;
}

TEST(SampleStreams, PiecesOfAnyCountGiveTheWholeCallsOutput) {
    const samples s = random_samples(24 * 50 + 13, 1);
    const bytes blocks = packed_whole(s);
    for (std::uint32_t seed = 0; seed < 20; ++seed) {
        vokpak::sample_packer p;
        bytes out;
        std::size_t at = 0;
        for (const std::size_t n : cuts(s.size(), seed)) {
            // The size depends on what the packer already holds, so it has to be asked anew before
            // each update. With 14 samples held, 10 more complete a record and need 36 bytes; with
            // 10 held, 13 more need none.
            bytes piece(p.output_size(n));
            const auto r = p.update(std::span(s).subspan(at, n), piece);
            ASSERT_FALSE(r.error) << r.error.message();
            // Held samples count as taken, so r.samples is the full piece even when no block comes
            // out.
            EXPECT_EQ(r.samples, n);
            EXPECT_EQ(r.bytes, piece.size());
            out.insert(out.end(), piece.begin(), piece.end());
            at += n;
        }
        EXPECT_EQ(out, blocks) << "seed " << seed;
        EXPECT_EQ(p.finish(), 13u);

        vokpak::sample_unpacker u;
        samples restored;
        at = 0;
        // Other seeds than the packer's, so the block pieces are cut independently of the sample
        // pieces.
        for (const std::size_t n : cuts(blocks.size() + 5, seed + 100)) {
            samples piece(u.output_size(n));
            // The last 5 bytes are past the blocks, and stay held.
            bytes in(n, 0);
            // The bound on at + i keeps the read inside blocks; positions past its end keep the
            // zero that in was filled with.
            for (std::size_t i = 0; i < n && at + i < blocks.size(); ++i) in[i] = blocks[at + i];
            const auto r = u.update(in, piece);
            ASSERT_FALSE(r.error) << r.error.message();
            EXPECT_EQ(r.bytes, n);
            EXPECT_EQ(r.samples, piece.size());
            restored.insert(restored.end(), piece.begin(), piece.end());
            at += n;
        }
        // The 13 samples left in the packer never reached a block, so only the 1200 of the whole
        // records can come back.
        EXPECT_EQ(restored, samples(s.begin(), s.begin() + 24 * 50)) << "seed " << seed;
        EXPECT_EQ(u.finish(), 5u);
    }
}

// A sample over 4095 where the piece completes a held record, among the whole records, and
// among the samples to be held: refused with its index in the piece, nothing taken or written,
// and the stream goes on as if the piece had not been given.
TEST(SampleStreams, SampleOverRangeIsRefusedTakingNothing) {
    // The piece has 119 samples and follows 14 held ones. Indices 0 to 9 complete the held record,
    // 10 to 105 are four whole records, and 106 to 118 would be held. The list takes both edges of
    // the first two ranges, the first index of the third, and one inside each of the last two.
    for (const std::size_t bad : {0, 9, 10, 40, 24 * 4 + 9, 24 * 4 + 10, 24 * 4 + 20}) {
        const samples s = random_samples(10 + 24 * 5 + 3, 2);  // 10, 5 records, 3 to hold
        vokpak::sample_packer p;
        // 14 samples complete no record, so this buffer is empty; the output of the later update
        // is appended to it to form the whole result.
        bytes first(p.output_size(14));
        ASSERT_FALSE(p.update(std::span(s).first(14), first).error);
        samples piece(s.begin() + 14, s.end());
        piece[bad] = 0x1234;
        // Room for the five blocks that 14 + 119 samples complete. The 0xEE fill makes a stray
        // write visible.
        bytes out(p.output_size(piece.size()), 0xEE);
        const auto r = p.update(piece, out);
        EXPECT_EQ(r.error, vokpak::errc::sample_out_of_range) << bad;
        EXPECT_EQ(r.bad_index, bad);
        EXPECT_EQ(r.bad_value, 0x1234);
        EXPECT_EQ(r.samples, 0u);
        EXPECT_EQ(out, bytes(out.size(), 0xEE)) << bad;
        EXPECT_EQ(p.held(), 14u);
        // The same range with its original value. The buffer sized before the refusal still fits,
        // because the held count is still 14.
        ASSERT_FALSE(p.update(std::span(s).subspan(14), out).error);
        first.insert(first.end(), out.begin(), out.end());
        EXPECT_EQ(first, packed_whole(s)) << bad;
    }
}

TEST(SampleStreams, RefusalsTakeNothing) {
    const samples s = random_samples(30, 3);
    vokpak::sample_packer p;
    // One byte short of the single block that 30 samples give.
    bytes small(35);
    EXPECT_EQ(p.update(s, small).error, vokpak::errc::output_too_small);
    EXPECT_EQ(p.held(), 0u);
    // Five samples complete no record, so an empty output is enough.
    EXPECT_FALSE(p.update(std::span(s).first(5), {}).error);
    EXPECT_EQ(p.finish(), 5u);
    // With 5 held, these 30 samples would again need 36 bytes, so the buffer is too small as well;
    // the finished state is what gets reported.
    EXPECT_EQ(p.update(s, small).error, vokpak::errc::finished);
    EXPECT_EQ(p.finish(), 5u);
    // Reset drops the held samples and the finished state. Without it the overlap check below
    // would get the finished error instead.
    p.reset();
    EXPECT_EQ(p.held(), 0u);
    EXPECT_FALSE(p.finished());

    // One buffer for samples and blocks.
    samples buffer = random_samples(48, 4);
    auto* as_bytes = reinterpret_cast<std::uint8_t*>(buffer.data());
    // The 24 samples occupy bytes 0 to 47 and the output bytes 40 to 75, so they share 8 bytes.
    // The output is large enough, which leaves the overlap as the reason for refusal.
    EXPECT_EQ(p.update(std::span(buffer).first(24), {as_bytes + 40, 36}).error,
              std::errc::invalid_argument);
    vokpak::sample_unpacker u;
    // The block is bytes 0 to 35, and samples 10 to 33 are bytes 20 to 67.
    EXPECT_EQ(u.update({as_bytes, 36}, std::span(buffer).subspan(10, 24)).error,
              std::errc::invalid_argument);
    samples few(23);
    EXPECT_EQ(u.update({as_bytes, 36}, few).error, vokpak::errc::output_too_small);
    EXPECT_EQ(u.held(), 0u);
}

TEST(SampleCalls, PackAndUnpackSamples) {
    samples s = random_samples(24 * 3 + 2, 5);
    const bytes blocks = packed_whole(s);
    bytes out(200, 0xEE);
    // Values no call here would give, so the checks show that size is set and that bad is left
    // alone on success.
    std::size_t size = 1, bad = 7;
    EXPECT_EQ(vokpak_pack_samples(s.data(), s.size(), out.data(), out.size(), &size, &bad),
              VOKPAK_OK);
    EXPECT_EQ(size, 108u);
    EXPECT_EQ(bad, 7u);
    EXPECT_EQ(bytes(out.begin(), out.begin() + 108), blocks);
    // One byte short: size then reports the 108 bytes needed, not bytes written. The bad index
    // pointer may be null.
    EXPECT_EQ(vokpak_pack_samples(s.data(), s.size(), out.data(), 107, &size, nullptr),
              VOKPAK_ERROR_OUTPUT_TOO_SMALL);
    EXPECT_EQ(size, 108u);

    samples restored(80, 0xEEEE);
    EXPECT_EQ(vokpak_unpack_samples(blocks.data(), 108, restored.data(), 72, &size), VOKPAK_OK);
    EXPECT_EQ(size, 72u);
    EXPECT_EQ(samples(restored.begin(), restored.begin() + 72), samples(s.begin(), s.begin() + 72));
    EXPECT_EQ(vokpak_unpack_samples(blocks.data(), 108, restored.data(), 71, &size),
              VOKPAK_ERROR_OUTPUT_TOO_SMALL);
    EXPECT_EQ(size, 72u);
    // 107 is not a multiple of 36. The one-call function refuses a partial block, where the stream
    // unpacker would hold it.
    EXPECT_EQ(vokpak_unpack_samples(blocks.data(), 107, restored.data(), 80, &size),
              VOKPAK_ERROR_PARTIAL_UNIT);
    EXPECT_EQ(size, 0u);

    // 4096 is the smallest value out of range. Both bad samples lie in whole records, below index
    // 72, and the first is the one reported.
    s[50] = 4096;
    s[60] = 0xFFFF;
    out.assign(200, 0xEE);
    EXPECT_EQ(vokpak_pack_samples(s.data(), s.size(), out.data(), out.size(), &size, &bad),
              VOKPAK_ERROR_SAMPLE_OUT_OF_RANGE);
    EXPECT_EQ(bad, 50u);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(out, bytes(200, 0xEE));
    EXPECT_STREQ(vokpak_status_text(VOKPAK_ERROR_SAMPLE_OUT_OF_RANGE), "sample over 4095");

    EXPECT_EQ(vokpak_pack_samples(nullptr, 24, out.data(), out.size(), &size, &bad),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vokpak_pack_samples(s.data(), 24, out.data(), out.size(), nullptr, &bad),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vokpak_unpack_samples(blocks.data(), 36, nullptr, 24, &size),
              VOKPAK_ERROR_INVALID_ARGUMENT);
}

TEST(SampleCalls, StreamsInPieces) {
    samples s = random_samples(24 * 4 + 7, 6);
    const bytes blocks = packed_whole(s);
    vokpak_sample_stream* p = nullptr;
    ASSERT_EQ(vokpak_sample_packer_create(&p), VOKPAK_OK);
    bytes out(200);
    std::size_t size = 0, bad = 0, held = 0;
    EXPECT_EQ(vokpak_sample_stream_output_size(p, 30), 36u);
    // One record is packed and 6 samples stay held for the next update.
    ASSERT_EQ(vokpak_sample_packer_update(p, s.data(), 30, out.data(), 36, &size, &bad), VOKPAK_OK);
    EXPECT_EQ(size, 36u);
    const std::uint16_t kept = s[40];
    // The next piece starts at sample 30, so this one has index 10 in it.
    s[40] = 5000;
    EXPECT_EQ(vokpak_sample_packer_update(p, s.data() + 30, s.size() - 30, out.data() + 36, 164,
                                          &size, &bad),
              VOKPAK_ERROR_SAMPLE_OUT_OF_RANGE);
    EXPECT_EQ(bad, 10u);
    s[40] = kept;
    // The same 73 samples once more: with the 6 still held they make 79, three records and 7 over,
    // so 108 bytes are needed where 10 are given.
    EXPECT_EQ(vokpak_sample_packer_update(p, s.data() + 30, s.size() - 30, out.data() + 36, 10,
                                          &size, &bad),
              VOKPAK_ERROR_OUTPUT_TOO_SMALL);
    EXPECT_EQ(size, 108u);
    ASSERT_EQ(vokpak_sample_packer_update(p, s.data() + 30, s.size() - 30, out.data() + 36, 164,
                                          &size, &bad),
              VOKPAK_OK);
    EXPECT_EQ(size, 108u);
    EXPECT_EQ(vokpak_sample_stream_finish(p, &held), VOKPAK_OK);
    EXPECT_EQ(held, 7u);
    EXPECT_EQ(bytes(out.begin(), out.begin() + 144), packed_whole(s));
    EXPECT_EQ(vokpak_sample_packer_update(p, s.data(), 1, out.data(), 200, &size, &bad),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    std::size_t count = 0;
    // Packers and unpackers share one handle type, so the compiler cannot catch a handle passed to
    // the wrong call. This one is a packer, and already finished.
    EXPECT_EQ(vokpak_sample_unpacker_update(p, blocks.data(), 36, s.data(), 24, &count),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(vokpak_sample_stream_reset(p), VOKPAK_OK);
    vokpak_sample_stream_free(p);

    vokpak_sample_stream* u = nullptr;
    ASSERT_EQ(vokpak_sample_unpacker_create(&u), VOKPAK_OK);
    samples restored(96);
    // 50 bytes are one block and 14 bytes to hold.
    EXPECT_EQ(vokpak_sample_unpacker_update(u, blocks.data(), 50, restored.data(), 96, &count),
              VOKPAK_OK);
    EXPECT_EQ(count, 24u);
    // 14 held bytes and 94 new ones are exactly three blocks, 72 samples, which also leaves
    // nothing held at the finish.
    EXPECT_EQ(vokpak_sample_stream_output_size(u, 94), 72u);
    EXPECT_EQ(
        vokpak_sample_unpacker_update(u, blocks.data() + 50, 94, restored.data() + 24, 72, &count),
        VOKPAK_OK);
    EXPECT_EQ(count, 72u);
    EXPECT_EQ(restored, samples(s.begin(), s.begin() + 96));
    EXPECT_EQ(vokpak_sample_stream_finish(u, &held), VOKPAK_OK);
    EXPECT_EQ(held, 0u);
    EXPECT_EQ(vokpak_sample_packer_update(u, s.data(), 24, out.data(), 200, &size, &bad),
              VOKPAK_ERROR_INVALID_ARGUMENT);
    vokpak_sample_stream_free(u);
    vokpak_sample_stream_free(nullptr);
    EXPECT_EQ(vokpak_sample_packer_create(nullptr), VOKPAK_ERROR_INVALID_ARGUMENT);
}

}  // namespace
