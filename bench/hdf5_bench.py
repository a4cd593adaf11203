#!/usr/bin/python3
"""The HDF5 filter plugin through h5py beside its yardsticks, in one run: a 64 MiB dataset of
random 12-bit samples (uint16) in chunks of 1 MiB, written and read whole with no filter, with
the vokpak filter, and with gzip (level 4, h5py's default) and lzf as anchors. Each filter is
timed alternately with no filter, and a row gives the median of its ratios to the no-filter run
beside it (lower is better), the medians of the times, and the stored size.

The file lies in memory (/dev/shm where there is one), so that the figures are those of HDF5
and the filters, not of a disk.

  HDF5_PLUGIN_PATH=build/test/hdf5-plugins bench/hdf5_bench.py [--size-mib N] [--runs N]
"""

from __future__ import annotations

import argparse
import os
import statistics
import tempfile
import time

import h5py
import numpy as np

VOKPAK_FILTER = 312  # vokpak/hdf5_filter.h


def write(path, data, chunks, compression):
    with h5py.File(path, "w") as f:
        f.create_dataset("data", data=data, chunks=chunks, compression=compression)


def read(path, out):
    with h5py.File(path, "r") as f:
        f["data"].read_direct(out)


def timed(call):
    start = time.perf_counter_ns()
    call()
    return (time.perf_counter_ns() - start) / 1e6


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size-mib", type=int, default=64)
    parser.add_argument("--chunk-mib", type=float, default=1)
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()
    if not h5py.h5z.filter_avail(VOKPAK_FILTER):
        raise SystemExit("the vokpak filter is not found: set HDF5_PLUGIN_PATH")

    samples = args.size_mib * 2**20 // 2
    data = np.random.default_rng(1).integers(0, 4096, size=samples, dtype=np.uint16)
    chunks = (int(args.chunk_mib * 2**20) // 2,)
    out = np.empty_like(data)
    where = "/dev/shm" if os.path.isdir("/dev/shm") else None
    print(f"h5py {h5py.__version__}, HDF5 {h5py.version.hdf5_version}: {args.size_mib} MiB of "
          f"12-bit samples, chunks of {args.chunk_mib:g} MiB, {args.runs} alternating pairs")
    print(f"{'filter':<8} {'write ms':>9} {'x none':>7} {'read ms':>8} {'x none':>7} {'stored':>7}")
    with tempfile.TemporaryDirectory(dir=where) as tmp:
        plain = os.path.join(tmp, "none.h5")
        write(plain, data, chunks, None)
        rows = [("vokpak", VOKPAK_FILTER), ("gzip", "gzip"), ("lzf", "lzf")]
        none_write, none_read = [], []
        for name, compression in rows:
            path = os.path.join(tmp, f"{name}.h5")
            w, r, wx, rx = [], [], [], []
            for run in range(args.runs):
                # Alternately first and second, so that neither sits on a warmer machine.
                order = [(None, plain), (compression, path)]
                if run % 2:
                    order.reverse()
                times = {}
                for comp, p in order:
                    times[comp] = timed(lambda: write(p, data, chunks, comp))
                w.append(times[compression])
                wx.append(times[compression] / times[None])
                none_write.append(times[None])
                for comp, p in order:
                    times[comp] = timed(lambda: read(p, out))
                    if not np.array_equal(out, data):
                        raise SystemExit(f"{comp or 'none'}: the samples read back differ")
                r.append(times[compression])
                rx.append(times[compression] / times[None])
                none_read.append(times[None])
            stored = os.path.getsize(path) / os.path.getsize(plain)
            print(f"{name:<8} {statistics.median(w):9.1f} {statistics.median(wx):7.2f} "
                  f"{statistics.median(r):8.1f} {statistics.median(rx):7.2f} {stored:7.3f}")
        print(f"{'none':<8} {statistics.median(none_write):9.1f} {1:7.2f} "
              f"{statistics.median(none_read):8.1f} {1:7.2f} {1:7.3f}")


if __name__ == "__main__":
    main()
