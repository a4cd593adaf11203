#!/usr/bin/python3
"""The Python module's costs beside its yardsticks, in one run, as one table of ratios (lower is
better): each vokpak call and its yardstick are timed alternately, and a row gives the median of
each over the repetitions.

  - pack() of a large bytes object into new bytes, against bytes() copying it once;
  - pack_into() a buffer made beforehand, against copying the input into one of its size;
  - Packer.update() in pieces of 64 KiB, 1 MiB and the whole, against one pack() call;
  - unpack() and unpack_into() likewise;
  - pack() of 4,800 bytes (the sample's size), against bytes() of them: the cost of a call.
With --cxx, vokpak_bench (a bench build's) adds the library's own pack, unpack and memcpy at
64 MiB, run beside in the same invocation, for the module's cost over the C++ call.

  PYTHONPATH=build/test/python/package bench/python_bench.py [--size-mib N] [--runs N]
      [--cxx build/bench/bench/vokpak_bench]
"""

from __future__ import annotations

import argparse
import csv
import io
import os
import platform
import random
import statistics
import subprocess
import time

import vokpak


def alternate(runs, first, second):
    """Median seconds of each call, timed alternately so that a change of the machine's load
    falls on both."""
    a, b = [], []
    for _ in range(runs):
        for call, times in ((first, a), (second, b)):
            start = time.perf_counter_ns()
            call()
            times.append(time.perf_counter_ns() - start)
    return statistics.median(a) / 1e9, statistics.median(b) / 1e9


def in_pieces(stream, data, piece):
    view = memoryview(data)
    s = stream()
    for start in range(0, len(view), piece):
        s.update(view[start:start + piece])
    s.finish()


def cxx_rows(program):
    """The library's own pack and unpack at 64 MiB against memcpy of the same size, from
    vokpak_bench: GB/s of input."""
    out = subprocess.run([program, "--benchmark_format=csv", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true",
                          "--benchmark_filter=/67108864$", "--benchmark_min_time=0.1"],
                         check=True, capture_output=True, text=True).stdout
    rates = {row["name"][:-len("_median")]: float(row["bytes_per_second"])
             for row in csv.DictReader(io.StringIO(out[out.index("name,"):]))
             if row["name"].endswith("_median")}
    memcpy = rates.get("BM_memcpy/67108864")
    path = vokpak.codec_path()
    rows = []
    for kind in ("pack", "unpack"):
        own = rates.get(f"BM_{kind}/{path}/67108864")
        if own and memcpy:
            # Time per byte against memcpy's, as the other rows: lower is better.
            rows.append((f"C++ {kind}, {path}, 64 MiB: GB/s of input", own / 1e9,
                         memcpy / 1e9, memcpy / own, "memcpy"))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size-mib", type=int, default=64)
    parser.add_argument("--runs", type=int, default=41)
    parser.add_argument("--cxx", help="vokpak_bench of a bench build")
    args = parser.parse_args()

    size = args.size_mib * 1024 * 1024
    data = random.Random(1).randbytes(size)
    packed = vokpak.pack(data)
    source = bytearray(data)
    out = bytearray(size)
    out_view = memoryview(out)
    runs = args.runs
    big = f"{args.size_mib} MiB"

    rows = []

    def row(label, first, second, yardstick):
        a, b = alternate(runs, first, second)
        rows.append((f"{label}: ms", a * 1e3, b * 1e3, a / b, yardstick))

    row(f"pack, {big}, to new bytes", lambda: vokpak.pack(data), lambda: bytes(source),
        "bytes() copy")
    row(f"pack_into, {big}, a buffer made before", lambda: vokpak.pack_into(data, out),
        lambda: out_view.__setitem__(slice(0, size), data), "copy into it")
    for piece, name in ((64 * 1024, "64 KiB"), (1024 * 1024, "1 MiB"), (size, "the whole")):
        row(f"Packer.update, {big} in pieces of {name}",
            lambda piece=piece: in_pieces(vokpak.Packer, data, piece),
            lambda: vokpak.pack(data), "one pack()")
    packed_source = bytearray(packed)
    row(f"unpack, {len(packed) / 1048576:g} MiB, to new bytes", lambda: vokpak.unpack(packed),
        lambda: bytes(packed_source), "bytes() copy")
    row(f"unpack_into, {len(packed) / 1048576:g} MiB, a buffer made before",
        lambda: vokpak.unpack_into(packed, out),
        lambda: out_view.__setitem__(slice(0, len(packed)), packed), "copy into it")
    small = data[:4800]
    small_source = bytearray(small)
    calls = 1000

    def many(call):
        def run():
            for _ in range(calls):
                call()
        return run

    a, b = alternate(runs, many(lambda: vokpak.pack(small)), many(lambda: bytes(small_source)))
    rows.append(("pack, 4,800 bytes: us a call", a / calls * 1e6, b / calls * 1e6, a / b,
                 "bytes() copy"))
    if args.cxx:
        rows.extend(cxx_rows(args.cxx))

    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), platform.processor())
    print(f"vokpak Python bench, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {cpu}, "
          f"{os.cpu_count()} cores, codec path {vokpak.codec_path()}, median of {runs}")
    print(f"{'measure':<58} {'vokpak':>10} {'yardstick':>10} {'ratio':>7}  yardstick")
    for label, own, yard, ratio, name in rows:
        print(f"{label:<58} {own:>10.3f} {yard:>10.3f} {ratio:>7.3f}  {name}")


if __name__ == "__main__":
    main()
