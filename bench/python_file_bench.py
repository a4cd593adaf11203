#!/usr/bin/python3
"""vokpak.open() beside Python's own open() on the same machine, in one run, as one table of
ratios of time (lower is better; each pair timed alternately, a row the medians over the
repetitions):

  - reading a packed file's restored bytes in pieces of 1 MiB, against reading a plain file of
    the restored size in pieces of 1 MiB (the goal: a ratio of at most 1/0.9, 1.111);
  - writing records in pieces of 1 MiB to a new packed file, against writing the packed bytes
    to a new plain file in pieces of 1 MiB (the goal: at most 1.111);
  - read() of the whole packed file, against open().read() of the plain file of the restored
    size (the goal: at most 1.111);
  - seek to a random position and read(48), against the same on the plain file of the restored
    size (the goal: at most 2).
Both files are read from the page cache (each is read once before), and the written ones go to
the directory given, on the same file system.

  PYTHONPATH=build/test/python/package bench/python_file_bench.py [--size-mib N] [--runs N]
      [--dir DIRECTORY]
"""

from __future__ import annotations

import argparse
import os
import platform
import random
import tempfile
import time

import vokpak
from python_bench import alternate

PIECE = 1024 * 1024


def read_all(opener):
    def run():
        with opener() as f:
            while f.read(PIECE):
                pass
    return run


def read_whole(opener):
    def run():
        with opener() as f:
            f.read()
    return run


def write_all(opener, path, data):
    view = memoryview(data)

    def run():
        with opener(path) as f:
            for start in range(0, len(view), PIECE):
                f.write(view[start:start + PIECE])
        os.unlink(path)
    return run


def seek_reads(opener, size, positions):
    def run():
        with opener() as f:
            for p in positions:
                f.seek(p)
                f.read(48)
    return run


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size-mib", type=int, default=64)
    parser.add_argument("--runs", type=int, default=21)
    parser.add_argument("--dir", default=None)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="vokpak-file-bench-", dir=args.dir)
    size = args.size_mib * PIECE // 48 * 48
    data = random.Random(1).randbytes(size)
    packed = vokpak.pack(data)
    restored = vokpak.unpack(packed)
    plain, zvk = os.path.join(work, "plain.obj"), os.path.join(work, "packed.zvk")
    with open(plain, "wb") as f:
        f.write(restored)
    with open(zvk, "wb") as f:
        f.write(packed)
    # Written back to the disk before the timing, so that no writeback falls inside it.
    os.sync()
    for name in (plain, zvk):
        with open(name, "rb") as f:
            f.read()
    runs = args.runs
    rows = []

    def row(label, first, second, yardstick, goal):
        a, b = alternate(runs, first, second)
        rows.append((label, a * 1e3, b * 1e3, a / b, yardstick, goal))

    big = f"{size / PIECE:.0f} MiB"
    row(f"read, {big} restored, pieces of 1 MiB: ms", read_all(lambda: vokpak.open(zvk)),
        read_all(lambda: open(plain, "rb")), "open(), plain file", "<= 1.111")
    row(f"read(), {big} restored, one piece: ms", read_whole(lambda: vokpak.open(zvk)),
        read_whole(lambda: open(plain, "rb")), "open(), plain file", "<= 1.111")
    row(f"write, {big} of records, pieces of 1 MiB: ms",
        write_all(lambda p: vokpak.open(p, "wb"), os.path.join(work, "out.zvk"), data),
        write_all(lambda p: open(p, "wb"), os.path.join(work, "out.bin"), packed),
        "open(), packed bytes", "<= 1.111")
    count = 20000
    draw = random.Random(2)
    positions = [draw.randrange(size - 48) for _ in range(count)]
    a, b = alternate(runs, seek_reads(lambda: vokpak.open(zvk), size, positions),
                     seek_reads(lambda: open(plain, "rb"), size, positions))
    rows.append((f"seek + read(48), {big}: us a pair", a / count * 1e6, b / count * 1e6, a / b,
                 "open(), plain file", "<= 2"))
    for name in (plain, zvk):
        os.unlink(name)
    os.rmdir(work)

    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo")
                if line.startswith("model name")), platform.processor())
    print(f"vokpak.open bench, {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, {cpu}, "
          f"{os.cpu_count()} cores, codec path {vokpak.codec_path()}, median of {runs}")
    print(f"{'measure':<46} {'vokpak':>9} {'open()':>9} {'ratio':>7} {'goal':>9}  yardstick")
    for label, own, yard, ratio, name, goal in rows:
        print(f"{label:<46} {own:>9.3f} {yard:>9.3f} {ratio:>7.3f} {goal:>9}  {name}")


if __name__ == "__main__":
    main()
