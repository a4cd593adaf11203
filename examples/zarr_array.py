import numpy as np
import zarr
from vokpak.numcodecs import Vokpak12

# 12-bit camera frames, 1000 x 1000 in chunks of 256 x 256: the edge chunks are padded with the
# fill value 65535, which 12 bits do not hold, so the codec stores those raw and the rest packed.
frames = np.random.default_rng(0).integers(0, 4096, (3, 1000, 1000), dtype=np.uint16)
z = zarr.open("frames.zarr", mode="w", shape=frames.shape, chunks=(1, 256, 256),
              dtype="uint16", fill_value=65535, compressor=Vokpak12())
z[:] = frames
assert (zarr.open("frames.zarr", mode="r")[:] == frames).all()
print(f"{z.nchunks} chunks, {z.compressor.raw_chunks} of them raw, stored in {z.nbytes_stored} bytes")
