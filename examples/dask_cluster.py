import dask.bag
import distributed
import fsspec
import vokpak

names = [("level1.obj", f"level1-{i}.zvk") for i in range(4)]
with distributed.LocalCluster(n_workers=2, processes=True, dashboard_address=None) as cluster, \
        distributed.Client(cluster):
    results = dask.bag.from_sequence(names).starmap(vokpak.pack_file).compute()
    assert [r.records for r in results] == [100] * 4

    def restored(name):
        with fsspec.open(name, "rb", compression="infer") as f:
            return len(f.read())

    assert dask.bag.from_sequence([out for _, out in names]).map(restored).compute() == [4800] * 4
