/*
 * Packs the file named first into the one named second and reports the totals, or the reason for a
 * failure with the path it concerns.
 */
#include <vokpak/vokpak.h>

#include <stdio.h>

int main(int argc, char* argv[]) {
    vokpak_file_result r;
    char why[256];
    if (argc != 3) return 2;
    if (vokpak_pack_file(argv[1], argv[2], &r) != VOKPAK_OK) {
        vokpak_failure_reason(&r, why, sizeof why);
        /* The result, filled on failure too, decides which path to blame. */
        fprintf(stderr, "not packed: %s: %s\n", vokpak_failure_names_input(&r) ? argv[1] : argv[2],
                why);
        return 1;
    }
    printf("%llu records, %llu bytes written with the %s codec\n", (unsigned long long)r.records,
           (unsigned long long)r.bytes_written, vokpak_codec_path());
    return 0;
}
