/*
 * Makes the tests' inputs and the results to hold them against. Random data depends only on its
 * size and seed, so a failing case can be run again with the same bytes. The expected packing of a
 * buffer goes through real files in the caller's scratch directory, and the expected unpacking is
 * worked out in memory.
 */
#include "support.hpp"

#include <fstream>
#include <iterator>
#include <random>

#include "vokpak/bitstream.hpp"
#include "vokpak/record_code.hpp"

namespace test {

void write_file(const fs::path& path, const bytes& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A file that cannot be opened reads as empty, just like one of size 0.
bytes read_file(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(f), {});
}

std::string read_text(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::map<std::string, bytes> regular_files(const scratch_dir& dir) {
    std::map<std::string, bytes> files;
    for (const auto& name : dir.names()) {
        const fs::path p = dir.path() / path_of(name);
        // Follows links: a link to a file is listed with its target's bytes, while directories and
        // dangling links are left out.
        if (fs::is_regular_file(p)) files[name] = read_file(p);
    }
    return files;
}

bytes random_bytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    bytes out(n);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng());
    return out;
}

std::vector<std::uint16_t> random_samples(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::uint16_t> out(n);
    for (auto& v : out) v = static_cast<std::uint16_t>(rng() & 0xFFF);
    return out;
}

std::vector<vokpak::codec_path> supported_codec_paths() {
    std::vector<vokpak::codec_path> out;
    for (auto p : vokpak::codec_paths())
        if (vokpak::codec_path_supported(p)) out.push_back(p);
    return out;
}

std::int64_t reference_pack(const std::string& input, const std::string& output) {
    vokpak::obstream out(output);
    vokpak::ibstream in(input);
    std::int64_t bytes_read = 0;
    vokpak::record_pairs pairs;
    for (;;) {
        int k = 0;
        for (; k < vokpak::pairs_per_record; ++k) {
            // Pairs of an unfinished record are counted but never written: 51 input bytes return
            // 50 and give the output of 48.
            if (!in.read(8, pairs[k].first) || !in.read(8, pairs[k].second)) return bytes_read;
            bytes_read += 2;
        }
        for (char c : vokpak::record_code(pairs)) out.write(1, c == '0' ? 0 : 1);
    }
}

bytes reference_pack(const bytes& input, const scratch_dir& dir) {
    write_file(dir / "ref.in", input);
    reference_pack(dir / "ref.in", dir / "ref.out");
    return read_file(dir / "ref.out");
}

bytes kept_halves(bytes records) {
    // Rounds down to whole records: 100 bytes become 96. Records have an even length, so odd
    // indexes are second bytes throughout; there 0xAB becomes 0xA0.
    records.resize(records.size() / 48 * 48);
    for (std::size_t i = 1; i < records.size(); i += 2) records[i] &= 0xF0;
    return records;
}

// `percent` is printed as given, not derived from the counts, so the caller settles its rounding.
std::string pack_output(std::uint64_t read, std::uint64_t written, int percent) {
    return banner + "Bytes Read    = " + std::to_string(read) +
           "\nBytes Written = " + std::to_string(written) +
           "\nCompressed by: " + std::to_string(percent) + "%\n\n";
}

}  // namespace test
