import numpy as np
import xarray as xr
from vokpak.numcodecs import Vokpak12

counts = np.random.default_rng(1).integers(0, 4096, (24, 180, 360), dtype=np.uint16)
ds = xr.Dataset({"counts": (("time", "lat", "lon"), counts)})
ds.to_zarr("counts.zarr", mode="w", encoding={"counts": {"compressor": Vokpak12()}})

back = xr.open_zarr("counts.zarr")
assert back["counts"].dtype == np.uint16
assert (back["counts"].values == counts).all()
