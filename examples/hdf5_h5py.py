"""12-bit samples in an HDF5 file through h5py, stored by the vokpak filter in three quarters of
their size. HDF5 loads the filter from its plugin directory (where the Debian package
hdf5-filter-plugin-vokpak-serial puts it) or from HDF5_PLUGIN_PATH."""

import sys

import h5py
import numpy as np

VOKPAK_FILTER = 312  # the filter's number (vokpak/hdf5_filter.h)

path = sys.argv[1] if len(sys.argv) > 1 else "samples.h5"
frames = np.random.default_rng(0).integers(0, 4096, size=(16, 256, 256), dtype=np.uint16)
with h5py.File(path, "w") as f:
    f.create_dataset("frames", data=frames, chunks=(1, 256, 256), compression=VOKPAK_FILTER)

with h5py.File(path, "r") as f:
    frames_read = f["frames"]
    assert (frames_read[3:5, 100:200, 7] == frames[3:5, 100:200, 7]).all()  # a slice
    assert (frames_read[...] == frames).all()
    print(f"{frames.nbytes} bytes of samples stored in {frames_read.id.get_storage_size()}")
