/*
 * Packs standard input to standard output, sizing the output for each piece before the packer
 * fills it.
 */
#include <vokpak/vokpak.hpp>

#include <cstdio>
#include <vector>

int main() {
    vokpak::packer packer;
    std::vector<std::uint8_t> in(64 * 1024), out;
    while (const std::size_t n = std::fread(in.data(), 1, in.size(), stdin)) {
        out.resize(packer.output_size(n));
        // Only the first n bytes are passed: after a short read the rest of the buffer is stale.
        const vokpak::buffer_result r = packer.update(std::span(in).first(n), out);
        if (r.error || std::fwrite(out.data(), 1, r.bytes_written, stdout) != r.bytes_written)
            return 1;
    }
    if (const std::size_t trailing = packer.finish())
        std::fprintf(stderr, "%zu bytes after the last record not packed\n", trailing);
    return std::ferror(stdin) || std::fflush(stdout) != 0 ? 1 : 0;
}
