/* The HDF5 filter of vokpak: 16-bit integer datasets stored as chunks of 12-bit samples.
 *
 * The filter plugin (libh5vokpak.so) registers itself under VOKPAK_HDF5_FILTER. The number is
 * one of those HDF5 keeps for testing (256-511) until a registered one exists; a program that
 * names the filter takes it from here. A dataset that uses the filter:
 *   - REQUIRES: a 16-bit integer type (signed or unsigned, either byte order) and a chunked
 *     layout; HDF5 refuses to create any other dataset with the filter.
 *   - needs no client data: the filter records its own when the dataset is created, in
 *     VOKPAK_HDF5_FILTER_CD_VALUES values: the byte order of the dataset's type (0 little-endian,
 *     1 big-endian), then the samples of one chunk.
 * Every chunk is stored packed when each of its samples is at most 4095, and raw otherwise, so
 * the filter keeps every bit of any values and fails a write only where memory runs out; a
 * read of a damaged chunk fails. HDF5 finds the plugin in its plugin directory or through
 * HDF5_PLUGIN_PATH. */
#ifndef VOKPAK_HDF5_FILTER_H
#define VOKPAK_HDF5_FILTER_H

#define VOKPAK_HDF5_FILTER 312
#define VOKPAK_HDF5_FILTER_NAME "vokpak 12-bit samples"
#define VOKPAK_HDF5_FILTER_CD_VALUES 2

#endif
