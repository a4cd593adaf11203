// The file engine on arbitrary inputs, units and read sizes. The input program:
//   byte 0: the unit (bits 0-5: input unit of 1 to 64 bytes; bit 6: the packer's 48-byte records
//           into 36-byte blocks instead; bit 7: whole units only)
//   byte 1: the source (bit 0: a pipe fed in pieces, else a regular file; bit 1: an older output
//           exists; bits 2-7: the pipe's piece size, 1 to 64 times 97 bytes)
//   bytes 2 to 4: the input's length, (bits 0-5 of byte 2 and byte 3 big-endian, modulo 12288)
//   * 256 + byte 4, up to 3 MiB, so that inputs reach several of the engine's chunks; the input
//   is the remaining bytes repeated (zeros when there are none). Bit 6 of byte 2: the pipe or
//   file is the process's standard input rather than named; bit 7: the output is the process's
//   standard output, the output file opened onto it (appended to, when an older output exists).
// Held to: the output is the conversion of every whole unit, in order; the counts are exact;
// a failure (only an input ending inside a unit with whole units only) leaves the older output
// as it was, but for what a pipe's whole units put on standard output before its end; the input
// is untouched; no other file is ever left in the directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "../tests/standard_stream.hpp"
#include "check.hpp"
#include "scratch.hpp"
#include "vokpak/block_codec.hpp"
#include "vokpak/file_engine.hpp"

namespace {

using bytes = std::vector<std::uint8_t>;

std::size_t copy_unit = 1;  // the unit of the reversing codec below; one run at a time

// Each unit comes out with its bytes in reverse order, so that a unit split or shifted shows.
void reverse_units(const std::uint8_t* in, std::size_t units, std::uint8_t* out) noexcept {
    for (std::size_t u = 0; u < units; ++u)
        std::reverse_copy(in + u * copy_unit, in + (u + 1) * copy_unit, out + u * copy_unit);
}

bytes read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    bytes b(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return b;
}

void write_whole(const std::string& path, const bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
    out.close();
    FUZZ_CHECK(out.good());
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const bool packer = data[0] & 0x40;
    vokpak::file_options options;
    options.whole_units_only = data[0] & 0x80;
    const bool from_pipe = data[1] & 1;
    const bool older = data[1] & 2;
    const std::size_t piece = ((data[1] >> 2) + 1) * 97;
    const std::size_t length =
        (std::size_t{data[2] & 0x3Fu} << 8 | data[3]) % 12288 * 256 + data[4];
    const bool from_stdin = data[2] & 0x40;
    const bool to_stdout = data[2] & 0x80;

    vokpak::unit_codec codec{48, 36, &vokpak::pack_records};
    if (!packer) {
        copy_unit = (data[0] & 0x3F) + 1;
        codec = {copy_unit, copy_unit, &reverse_units};
    }
    bytes input(length);
    const std::size_t fill = size - 5;
    for (std::size_t at = 0; fill && at < length; at += fill)
        std::memcpy(input.data() + at, data + 5, std::min(fill, length - at));

    const std::string dir = fuzz::scratch::dir();
    for (const auto& name : names_in(dir)) std::filesystem::remove(dir + "/" + name);
    const std::string in_path = dir + "/in", out_path = dir + "/out";
    const bytes old_output = {'o', 'l', 'd'};
    if (older) write_whole(out_path, old_output);

    std::thread feeder;
    if (from_pipe) {
        FUZZ_CHECK(::mkfifo(in_path.c_str(), 0600) == 0);
        feeder = std::thread([&] {
            const int fd = test::open_again_if_cut(in_path, O_WRONLY);
            FUZZ_CHECK(fd >= 0);
            for (std::size_t at = 0; at < input.size();) {
                const std::size_t n = std::min(piece, input.size() - at);
                const ssize_t w = ::write(fd, input.data() + at, n);
                FUZZ_CHECK(w > 0 || (w < 0 && errno == EINTR));
                if (w > 0) at += static_cast<std::size_t>(w);
            }
            ::close(fd);
        });
    } else {
        write_whole(in_path, input);
    }
    vokpak::file_result r;
    {
        // The FIFO opens once the feeder has it open too.
        std::optional<test::standard_stream_as> in, out;
        if (from_stdin) in.emplace(0, in_path, O_RDONLY);
        if (to_stdout) out.emplace(1, out_path, O_WRONLY | O_CREAT | (older ? O_APPEND : O_TRUNC));
        const auto endpoint = [](bool standard, const std::string& path) {
            return standard ? vokpak::file_endpoint::standard_stream()
                            : vokpak::file_endpoint::file(path);
        };
        r = vokpak::convert_file(endpoint(from_stdin, in_path), endpoint(to_stdout, out_path),
                                 codec, options);
    }
    if (feeder.joinable()) feeder.join();

    const std::size_t units = length / codec.input_unit;
    const bool ragged = options.whole_units_only && length % codec.input_unit != 0;
    // A regular file that ends inside a unit is refused by its size, before a byte is read.
    FUZZ_CHECK(r.bytes_read == (ragged && !from_pipe ? 0 : length));
    bytes expected(units * codec.output_unit);
    codec.convert(input.data(), units, expected.data());
    // What the output file holds afterwards, when there is one.
    std::optional<bytes> out_after;
    if (to_stdout) {
        // Standard output keeps what went to it, after the older output it was opened on; a pipe
        // that ends inside a unit has had its whole units written before its end showed.
        out_after = older ? old_output : bytes{};
        if (!ragged || from_pipe)
            out_after->insert(out_after->end(), expected.begin(), expected.end());
    } else if (!ragged) {
        out_after = expected;
    } else if (older) {
        out_after = old_output;
    }
    FUZZ_CHECK(r.status == (ragged ? vokpak::file_status::partial_unit : vokpak::file_status::ok));
    if (!ragged) FUZZ_CHECK(r.records == units);
    const bool written = !ragged || (to_stdout && from_pipe);
    FUZZ_CHECK(r.bytes_written == (written ? expected.size() : 0));
    if (out_after) FUZZ_CHECK(read_whole(out_path) == *out_after);
    FUZZ_CHECK(names_in(dir) == (out_after ? std::vector<std::string>{"in", "out"}
                                           : std::vector<std::string>{"in"}));
    if (!from_pipe) FUZZ_CHECK(read_whole(in_path) == input);
    return 0;
}
