/*
 * Packs one named file into another in a single call, then prints either the totals or a failure
 * text made from the result and both paths; wrong usage exits with 2, a failure with 1.
 */
#include <vokpak/vokpak.hpp>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 3) return 2;
    const vokpak::file_result r = vokpak::pack_file_to(argv[1], argv[2]);
    if (r.status != vokpak::file_status::ok) {
        const vokpak::failure_text why = vokpak::describe_failure(r, argv[1], argv[2]);
        std::fprintf(stderr, "not packed: %s: %s\n", why.name.c_str(), why.reason.c_str());
        return 1;
    }
    std::printf("%llu records, %llu bytes written with the %s codec\n",
                static_cast<unsigned long long>(r.records),
                static_cast<unsigned long long>(r.bytes_written),
                vokpak::codec_path_name(vokpak::active_codec_path()));
}
