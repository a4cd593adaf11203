// Unpacking on arbitrary bytes. The first input byte sets how far from an aligned address the
// blocks start; the rest are the blocks, of which the whole ones are unpacked. Held to:
// - the records read back bit by bit through ibstream from a real file, in the order of the
//   record code (pairs 1, 13, 2, 14, ...), each 12-bit word code giving a first byte and the
//   high half of a second byte: every path the processor runs and the cached dispatch give it;
// - 48 bytes per whole block, nothing read or written past either buffer;
// - packing the restored records gives the blocks back exactly, since every bit of a block
//   comes from one bit of its record.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "buffers.hpp"
#include "check.hpp"
#include "scratch.hpp"
#include "vokpak/bitstream.hpp"
#include "vokpak/block_codec.hpp"

namespace {

using fuzz::bytes;
using fuzz::placed;

bytes reference_records(const std::uint8_t* blocks, std::size_t count) {
    const std::string path = fuzz::scratch::file("reference.zvk");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(blocks),
                  static_cast<std::streamsize>(count * vokpak::block_size));
        FUZZ_CHECK(out.good());
    }
    bytes records(count * vokpak::record_size);
    vokpak::ibstream in(path);
    for (std::size_t r = 0; r < count; ++r) {
        for (int j = 0; j < 12; ++j) {
            for (const int pair : {j, j + 12}) {
                std::int32_t first = 0, high = 0;
                FUZZ_CHECK(in.read(8, first) && in.read(4, high));
                records[r * 48 + 2 * pair] = static_cast<std::uint8_t>(first);
                records[r * 48 + 2 * pair + 1] = static_cast<std::uint8_t>(high << 4);
            }
        }
    }
    std::int32_t extra = 0;
    FUZZ_CHECK(!in.read(1, extra));  // the file ends with the last block
    return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t shift = data[0] % 64;
    const std::size_t blocks = (size - 1) / vokpak::block_size;
    const placed in(data + 1, blocks * vokpak::block_size, shift);

    const bytes expected = reference_records(in.at, blocks);
    FUZZ_CHECK(vokpak::unpacked_size(size - 1) == expected.size());

    for (const auto path : vokpak::codec_paths()) {
        if (!vokpak::codec_path_supported(path)) continue;
        bytes back(expected.size());
        vokpak::unpack_records(path, in.at, blocks, back.data());
        FUZZ_CHECK(back == expected);

        const placed records(back.data(), back.size(), (shift * 5) % 64);
        bytes again(blocks * vokpak::block_size);
        vokpak::pack_records(path, records.at, blocks, again.data());
        FUZZ_CHECK(again == bytes(in.at, in.at + again.size()));
    }

    bytes back(expected.size());
    vokpak::unpack_records(in.at, blocks, back.data());
    FUZZ_CHECK(back == expected);
    return 0;
}
