"""Draws the codec figures of one bench/run.sh run: the throughput of each codec path at each
input size, beside memcpy of the same size and beside the path's own traffic (its loads and
stores with nothing between them), packing on the left and unpacking on the right.

    plot.py FIGURES.csv TITLE OUTPUT.svg|png

FIGURES.csv has one row per benchmark, as run.sh writes it: name (BM_pack/PATH/SIZE or
BM_unpack/PATH/SIZE), then GB/s of the path, of memcpy and of the traffic, medians over the
processes. Run with Debian's python3 and python3-matplotlib."""

import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)


def read_figures(path):
    """{direction: {codec path: {size: (path, memcpy, traffic)}}} from run.sh's rows."""
    figures = {}
    with open(path, newline="") as f:
        for name, path_gbs, memcpy_gbs, traffic_gbs in csv.reader(f):
            benchmark, codec_path, size = name.split("/")
            direction = benchmark.removeprefix("BM_")
            figures.setdefault(direction, {}).setdefault(codec_path, {})[int(size)] = (
                float(path_gbs), float(memcpy_gbs), float(traffic_gbs))
    return figures


def size_label(size):
    return f"{size // 1048576} MiB" if size >= 1048576 else f"{size // 1024} KiB"


def main(figures_path, title, output):
    figures = read_figures(figures_path)
    plt.rcParams["svg.hashsalt"] = "vokpak"  # the same figures give the same file
    fig, axes = plt.subplots(1, 2, figsize=(11, 4.8), sharey=True)
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for ax, direction in zip(axes, ["pack", "unpack"]):
        paths = figures.get(direction, {})
        sizes = sorted({size for by_size in paths.values() for size in by_size})
        memcpy = [next(by_size[s][1] for by_size in paths.values() if s in by_size)
                  for s in sizes]
        ax.plot(sizes, memcpy, color="black", linewidth=2.5, marker="s", label="memcpy")
        for colour, codec_path in zip(colours, sorted(paths)):
            by_size = paths[codec_path]
            own = sorted(by_size)
            ax.plot(own, [by_size[s][0] for s in own], color=colour, marker="o",
                    label=codec_path)
            ax.plot(own, [by_size[s][2] for s in own], color=colour, linestyle="--",
                    linewidth=1, label=f"{codec_path} traffic")
        ax.set_xscale("log", base=2)
        ax.set_xticks(sizes, [size_label(s) for s in sizes])
        ax.minorticks_off()
        ax.set_title(f"{direction} (GB/s of {'records' if direction == 'pack' else 'blocks'} read)")
        ax.set_xlabel("input size")
        ax.grid(True, alpha=0.3)
    axes[0].set_ylabel("GB/s")
    axes[1].legend(loc="upper right", fontsize="small", ncol=2)
    fig.suptitle(title)
    fig.tight_layout()
    fig.savefig(output, metadata={"Date": None} if output.endswith(".svg") else None)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
