// The block codec on arbitrary bytes. The first input byte sets how far from an aligned address
// the records start (so that paths with wide loads meet every alignment); the rest are the
// records, of which the whole ones are packed. Held to:
// - the record code of each record written bit by bit through obstream into a file: the
//   scalar path, every other path the processor runs, and the cached dispatch give exactly it;
// - 36 bytes of output per whole record, nothing read or written past either buffer (the
//   buffers have exactly their sizes, so a sanitizer sees any stray access);
// - unpacking: every path restores the records with the low half of each second byte cleared.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "buffers.hpp"
#include "check.hpp"
#include "scratch.hpp"
#include "vokpak/bitstream.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/record_code.hpp"

namespace {

using fuzz::bytes;
using fuzz::placed;

// The packed file as the record code spells it, through the bit output stream and a real file.
bytes reference_blocks(const std::uint8_t* records, std::size_t count) {
    const std::string path = fuzz::scratch::file("reference.zvk");
    {
        vokpak::obstream out(path);
        FUZZ_CHECK(out.good());
        for (std::size_t r = 0; r < count; ++r) {
            vokpak::record_pairs pairs;
            for (int k = 0; k < vokpak::pairs_per_record; ++k) {
                pairs[k].first = records[r * 48 + 2 * k];
                pairs[k].second = records[r * 48 + 2 * k + 1];
            }
            for (char c : vokpak::record_code(pairs)) out.write(1, c == '0' ? 0 : 1);
        }
    }
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t shift = data[0] % 64;
    const std::size_t records = (size - 1) / vokpak::record_size;
    const placed in(data + 1, records * vokpak::record_size, shift);

    const bytes expected = reference_blocks(in.at, records);
    FUZZ_CHECK(expected.size() == records * vokpak::block_size);
    FUZZ_CHECK(vokpak::packed_size(size - 1) == expected.size());

    bytes cleared(in.at, in.at + records * vokpak::record_size);
    for (std::size_t i = 1; i < cleared.size(); i += 2) cleared[i] &= 0xF0;

    FUZZ_CHECK(vokpak::codec_path_supported(vokpak::codec_path::scalar));
    for (const auto path : vokpak::codec_paths()) {
        if (!vokpak::codec_path_supported(path)) continue;
        bytes out(expected.size());
        vokpak::pack_records(path, in.at, records, out.data());
        FUZZ_CHECK(out == expected);

        const placed blocks(expected.data(), expected.size(), (shift * 7) % 64);
        bytes back(records * vokpak::record_size);
        vokpak::unpack_records(path, blocks.at, records, back.data());
        FUZZ_CHECK(back == cleared);
    }

    bytes out(expected.size());
    vokpak::pack_records(in.at, records, out.data());
    FUZZ_CHECK(out == expected);
    bytes back(records * vokpak::record_size);
    vokpak::unpack_records(expected.data(), records, back.data());
    FUZZ_CHECK(back == cleared);
    return 0;
}
