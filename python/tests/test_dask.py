"""Dask: a list of files packed by dask.bag on a distributed.LocalCluster with worker processes,
and their records read back through fsspec and vokpak.open, as the documentation shows."""

from __future__ import annotations

import os

import pytest

import vokpak
from layout_reference import RECORD, random_bytes, reference_pack, reference_unpack

dask_bag = pytest.importorskip("dask.bag", reason="no dask (Debian's python3-dask)")
distributed = pytest.importorskip("distributed",
                                  reason="no distributed (Debian's python3-distributed)")
fsspec = pytest.importorskip("fsspec", reason="no fsspec (Debian's python3-fsspec)")


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True,
                                  dashboard_address=None) as cluster:
        with distributed.Client(cluster) as c:
            yield c


def test_a_bag_of_files_packs_on_worker_processes_and_reads_back_through_fsspec(client,
                                                                             tmp_path):
    inputs = []
    for i in range(12):
        path = tmp_path / f"part{i}.obj"
        path.write_bytes(random_bytes(RECORD * (100 + i) + i, seed=i))
        inputs.append(str(path))
    outputs = [name[:-len(".obj")] + ".zvk" for name in inputs]
    # The bag's tasks run in the cluster's two worker processes, not in this one.
    workers = set(client.run(os.getpid).values())
    ran = dask_bag.from_sequence(range(8), npartitions=4).map(lambda _: os.getpid()).compute()
    assert len(workers) == 2 and set(ran) <= workers and os.getpid() not in workers

    results = dask_bag.from_sequence(list(zip(inputs, outputs)), npartitions=4).starmap(
        vokpak.pack_file).compute()
    assert [r.records for r in results] == [100 + i for i in range(12)]
    for name, out in zip(inputs, outputs):
        with open(name, "rb") as f, open(out, "rb") as g:
            assert g.read() == reference_pack(f.read())

    def restored(name):
        with fsspec.open(name, "rb", compression="infer") as f:
            return f.read()

    records = dask_bag.from_sequence(outputs, npartitions=4).map(restored).compute()
    for name, got in zip(inputs, records):
        with open(name, "rb") as f:
            assert got == reference_unpack(reference_pack(f.read()))
