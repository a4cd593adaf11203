#!/usr/bin/env bash
# What each interface of the library costs beside one C++ call over the whole buffer: runs
# vokpak_library_bench (bench/library_bench.cpp) in VOKPAK_BENCH_RUNS processes (default 3),
# median of 5 repetitions in random order in each, and prints one row per benchmark: its input
# GB/s and the yardstick's (BM_span of the same direction and whole size), medians over the
# processes, and the median of the per-process ratios with the lowest and highest in brackets.
#
#   bench/library.sh               environment: VOKPAK_BENCH_RUNS (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
runs=${VOKPAK_BENCH_RUNS:-3}
csv=""
for ((run = 1; run <= runs; ++run)); do
    csv+=$(build/bench/bench/vokpak_library_bench --benchmark_format=csv \
        --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
        --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 2>/dev/null |
        grep '_median"' | sed "s/_median//; s/^/$run,/")
    csv+=$'\n'
done

echo "vokpak library bench, $(date -u '+%Y-%m-%d %H:%M UTC'), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores"
printf '%-48s %10s %10s %8s %s\n' "benchmark (whole bytes/piece bytes)" "GB/s" "BM_span" "ratio" "(low-high)"
awk -F, -v runs="$runs" '
    function median(list,    v, n, i, j, t) {
        n = split(list, v, " ")
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) {
            t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
        }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    NF >= 7 { gsub(/"/, "", $2); bps[$1, $2] = $7; names[$2] = 1 }
    END {
        for (name in names) {
            split(name, part, "/"); base = "BM_span/" part[2] "/" part[3]
            own = ""; yard = ""; ratios = ""; low = ""; high = ""
            for (run = 1; run <= runs; ++run) {
                if (!((run, name) in bps) || !((run, base) in bps)) continue
                r = bps[run, name] / bps[run, base]
                own = own " " bps[run, name]; yard = yard " " bps[run, base]; ratios = ratios " " r
                if (low == "" || r < low) low = r
                if (high == "" || r > high) high = r
            }
            if (ratios == "") continue
            printf "%-48s %10.2f %10.2f %8.3f (%.3f-%.3f)\n", name, median(own) / 1e9,
                median(yard) / 1e9, median(ratios), low, high
        }
    }' <<<"$csv" | sort -V
