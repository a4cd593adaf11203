#!/usr/bin/python3
"""The numcodecs codec vokpak12 beside numcodecs' Blosc(cname="lz4", shuffle=BITSHUFFLE), in one
run: each encode (and each decode) of the two codecs is timed alternately on the same chunk of
random 12-bit samples, and a row gives the median of each over the repetitions, its speed in
GB/s of samples and the ratio (higher is better for vokpak12). Blosc runs with numcodecs'
own default of threads, and with one.

  PYTHONPATH=build/test/python/package bench/arrays_bench.py [--chunk-mib N] [--runs N]
"""

from __future__ import annotations

import argparse
import os
import platform

import numpy as np
from numcodecs import Blosc, blosc

import vokpak
from vokpak.numcodecs import Vokpak12

from python_bench import alternate


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--chunk-mib", type=float, nargs="+", default=[1.0, 8.0])
    parser.add_argument("--runs", type=int, default=201)
    args = parser.parse_args()

    print(f"# {platform.node()}, {os.cpu_count()} processors, codec path {vokpak.codec_path()}, "
          f"numpy {np.__version__}")
    ours = Vokpak12()
    default_threads = blosc.get_nthreads()
    print(f"{'chunk':>9} {'blosc threads':>13} {'call':>7} {'vokpak12 GB/s':>14} "
          f"{'blosc GB/s':>11} {'ratio':>6} {'sizes (vokpak12, blosc)':>24}")
    for mib in args.chunk_mib:
        samples = np.random.default_rng(1).integers(0, 4096, int(mib * (1 << 20)) // 2,
                                                    dtype=np.uint16)
        size = samples.nbytes
        for threads in (default_threads, 1):
            blosc.set_nthreads(threads)
            theirs = Blosc(cname="lz4", shuffle=Blosc.BITSHUFFLE)
            our_chunk, their_chunk = ours.encode(samples), theirs.encode(samples)
            assert (ours.decode(our_chunk) == samples).all()
            assert (np.frombuffer(theirs.decode(their_chunk), np.uint16) == samples).all()
            out_ours, out_theirs = np.empty_like(samples), np.empty_like(samples)
            rows = {
                "encode": alternate(args.runs, lambda: ours.encode(samples),
                                    lambda: theirs.encode(samples)),
                "decode": alternate(args.runs, lambda: ours.decode(our_chunk, out=out_ours),
                                    lambda: theirs.decode(their_chunk, out=out_theirs)),
            }
            for call, (a, b) in rows.items():
                print(f"{mib:>5g} MiB {threads:>13} {call:>7} {size / a / 1e9:>14.2f} "
                      f"{size / b / 1e9:>11.2f} {b / a:>6.2f} "
                      f"{len(our_chunk):>11} {len(their_chunk):>12}")
    blosc.set_nthreads(default_threads)


if __name__ == "__main__":
    main()
