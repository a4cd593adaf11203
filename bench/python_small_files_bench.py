#!/usr/bin/python3
"""Many small files packed from Python, in one run, as ratios of time (lower is better; each
pair timed alternately, a row the median of the rounds' ratios, lowest and highest after it):

  - a thread pool of T threads calling vokpak.pack_file() on every file, against
    vokpak.pack_files() on the same pairs with T threads of the library's own, the library's
    own time for them (the goal at 15 threads: the pool at most 1.3 times it);
  - one thread calling pack_file() on every file, against the same pack_files() call.
The files (2,000 of 48 KiB by default) are in the directory given, /dev/shm by default; every
round's outputs are removed before the next.

  PYTHONPATH=build/test/python/package bench/python_small_files_bench.py [--files N]
      [--rounds N] [--threads T] [--dir DIRECTORY]
"""

from __future__ import annotations

import argparse
import concurrent.futures
import os
import platform
import statistics
import tempfile
import time

import vokpak


def timed(call) -> float:
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--threads", type=int, default=15)
    parser.add_argument("--dir", default="/dev/shm")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(dir=args.dir) as d:
        data = os.urandom(48 * 1024)
        pairs = []
        for i in range(args.files):
            name = os.path.join(d, f"in{i}.obj")
            with open(name, "wb") as f:
                f.write(data)
            pairs.append((name, os.path.join(d, f"out{i}.zvk")))

        def clean() -> None:
            for _, output in pairs:
                os.unlink(output)

        def batch(threads: int):
            return lambda: vokpak.pack_files(pairs, threads=threads)

        pool = concurrent.futures.ThreadPoolExecutor(args.threads)

        def in_pool() -> None:
            for _ in pool.map(lambda pair: vokpak.pack_file(*pair), pairs):
                pass

        def one_thread() -> None:
            for pair in pairs:
                vokpak.pack_file(*pair)

        rows = [(f"pool of {args.threads} / pack_files({args.threads})", in_pool,
                 batch(args.threads)),
                ("one thread / pack_files(1)", one_thread, batch(1))]
        print(f"vokpak {vokpak.__version__}, Python {platform.python_version()}, "
              f"{args.files} files of 48 KiB in {args.dir}, {args.rounds} rounds, "
              f"{os.cpu_count()} processors")
        print(f"{'':40} {'python ms':>10} {'library ms':>10} {'ratio':>6} (low-high)")
        for name, python_call, library_call in rows:
            python_times, library_times, ratios = [], [], []
            for r in range(args.rounds + 1):  # the first round warms up and is not counted
                order = [python_call, library_call] if r % 2 else [library_call, python_call]
                times = {}
                for call in order:
                    times[call] = timed(call)
                    clean()
                if r == 0:
                    continue
                python_times.append(times[python_call])
                library_times.append(times[library_call])
                ratios.append(times[python_call] / times[library_call])
            print(f"{name:40} {statistics.median(python_times) * 1e3:10.1f} "
                  f"{statistics.median(library_times) * 1e3:10.1f} "
                  f"{statistics.median(ratios):6.2f} ({min(ratios):.2f}-{max(ratios):.2f})")
        pool.shutdown()


if __name__ == "__main__":
    main()
