/*
 * Packs standard input to standard output in pieces of up to 64 KiB through one packer, which is
 * freed on every path once created.
 */
#include <vokpak/vokpak.h>

#include <stdio.h>

int main(void) {
    static unsigned char in[64 * 1024], out[64 * 1024];
    vokpak_stream* packer;
    size_t n, written, trailing;
    if (vokpak_packer_create(&packer) != VOKPAK_OK) return 1;
    while ((n = fread(in, 1, sizeof in, stdin)) > 0) {
        if (vokpak_stream_update(packer, in, n, out, sizeof out, &written) != VOKPAK_OK ||
            fwrite(out, 1, written, stdout) != written) {
            vokpak_stream_free(packer);
            return 1;
        }
    }
    vokpak_stream_finish(packer, &trailing);
    vokpak_stream_free(packer);
    if (trailing > 0) fprintf(stderr, "%zu bytes after the last record not packed\n", trailing);
    /* fread returns 0 at the end and on an error alike, so ferror tells them apart. */
    return ferror(stdin) || fflush(stdout) != 0 ? 1 : 0;
}
