/* Packs the counting record 0x00..0x2F into its block through the C interface, restores the
 * record from the block, and prints both in hex, one line each; then the library's version. */
#include <stdio.h>
#include <vokpak/vokpak.h>

static void print_hex(const unsigned char* bytes, size_t n) {
    size_t i;
    for (i = 0; i < n; ++i) printf(i ? " %02X" : "%02X", bytes[i]);
    printf("\n");
}

int main(void) {
    unsigned char record[48], block[36], restored[48];
    size_t i, n = 0;
    for (i = 0; i < sizeof record; ++i) record[i] = (unsigned char)i;
    if (vokpak_pack(record, sizeof record, block, sizeof block, &n) != VOKPAK_OK || n != 36)
        return 1;
    if (vokpak_unpack(block, sizeof block, restored, sizeof restored, &n) != VOKPAK_OK || n != 48)
        return 1;
    print_hex(block, sizeof block);
    print_hex(restored, sizeof restored);
    printf("library %s\n", vokpak_version());
    return 0;
}
