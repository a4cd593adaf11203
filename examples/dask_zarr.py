import dask.array as da
import distributed
import numpy as np
from vokpak.numcodecs import Vokpak12

if __name__ == "__main__":
    with distributed.LocalCluster(n_workers=2, processes=True, dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        # The workers write and read the chunks, each finding the codec by its id "vokpak12"
        # through numcodecs' entry points: vokpak must be installed where they run.
        samples = da.random.randint(0, 4096, (4000, 3000), chunks=(1000, 1000)).astype("uint16")
        client.compute(samples.to_zarr("samples.zarr", compressor=Vokpak12(), compute=False,
                                       overwrite=True)).result(timeout=300)
        back = da.from_zarr("samples.zarr")
        same = client.compute((back == samples).all()).result(timeout=300)
        assert same
