/* Writes 12-bit samples into an HDF5 dataset through the vokpak filter and reads them back:
 * hdf5_filter FILE.h5. HDF5 loads the filter from its plugin directory or HDF5_PLUGIN_PATH. */
#include <hdf5.h>
#include <stdio.h>
#include <stdlib.h>

#include "vokpak/hdf5_filter.h"

/* 300 rows are no multiple of the 64-row chunk: the fifth row of chunks holds only 44 rows of
   data, so partly filled chunks are written too. */
#define ROWS 300
#define COLUMNS 500

int main(int argc, char** argv) {
    static unsigned short samples[ROWS][COLUMNS], back[ROWS][COLUMNS];
    const hsize_t dims[2] = {ROWS, COLUMNS}, chunk[2] = {64, 100};
    hid_t file, space, dcpl, dataset;
    herr_t written, read;
    hsize_t stored;
    int row, column, same = 1;

    if (argc != 2) {
        fprintf(stderr, "usage: hdf5_filter FILE.h5\n");
        return 2;
    }
    /* Checked before H5Fcreate, whose H5F_ACC_TRUNC would empty an existing file even when the
       filter cannot be loaded. */
    if (H5Zfilter_avail(VOKPAK_HDF5_FILTER) <= 0) {
        fprintf(stderr, "the vokpak filter is not found: is HDF5_PLUGIN_PATH set?\n");
        return 1;
    }
    for (row = 0; row < ROWS; ++row) {
        for (column = 0; column < COLUMNS; ++column) {
            /* The remainder keeps the value within 12 bits, 0 to 4095: row 299, column 499 gives
               16552 % 4096 = 168. */
            samples[row][column] = (unsigned short)((row * 37 + column * 11) % 4096);
        }
    }
    samples[7][9] = 65535; /* a "no data" value: its chunk is stored as it is */

    file = H5Fcreate(argv[1], H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    space = H5Screate_simple(2, dims, NULL);
    dcpl = H5Pcreate(H5P_DATASET_CREATE);
    H5Pset_chunk(dcpl, 2, chunk);
    /* With the mandatory flag a chunk the filter fails on makes the write fail; an optional filter
       would be skipped for that chunk. */
    H5Pset_filter(dcpl, VOKPAK_HDF5_FILTER, H5Z_FLAG_MANDATORY, 0, NULL);
    dataset = H5Dcreate2(file, "samples", H5T_STD_U16LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
    if (dataset < 0) {
        return 1;
    }
    written = H5Dwrite(dataset, H5T_NATIVE_USHORT, H5S_ALL, H5S_ALL, H5P_DEFAULT, samples);
    read = H5Dread(dataset, H5T_NATIVE_USHORT, H5S_ALL, H5S_ALL, H5P_DEFAULT, back);
    stored = H5Dget_storage_size(dataset);
    H5Dclose(dataset);
    H5Pclose(dcpl);
    H5Sclose(space);
    /* H5Fclose comes first in the condition so that the file is closed whatever the write and read
       returned. */
    if (H5Fclose(file) < 0 || written < 0 || read < 0) {
        return 1;
    }

    for (row = 0; row < ROWS; ++row) {
        for (column = 0; column < COLUMNS; ++column) {
            same &= samples[row][column] == back[row][column];
        }
    }
    printf("%d samples read back %s, %llu bytes stored of %llu\n", ROWS * COLUMNS,
           same ? "exactly" : "CHANGED", (unsigned long long)stored,
           (unsigned long long)sizeof samples);
    return same ? EXIT_SUCCESS : EXIT_FAILURE;
}
