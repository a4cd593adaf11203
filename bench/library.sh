#!/usr/bin/env bash
# What each interface of the library costs beside one C++ call over the whole buffer: runs
# vokpak_library_bench (bench/library_bench.cpp), which times every interface side by side with
# that call in the same iterations, in VOKPAK_BENCH_RUNS processes (default 3), median of 5
# repetitions in random order in each, and prints one row per benchmark: its input GB/s and the
# call's in the same iterations (medians over the processes), and the median of the processes'
# ratios of the two, with the lowest and highest in brackets.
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
        grep '_median"' | sed "s/_median//; s|/manual_time||; s/^/$run,/")
    csv+=$'\n'
done

echo "vokpak library bench, $(date -u '+%Y-%m-%d %H:%M UTC'), $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(nproc) cores"
printf '%-44s %9s %9s %7s %s\n' "benchmark/direction/whole/piece" "GB/s" "one call" "ratio" "(low-high)"
# Columns after the run number: name, iterations, real and CPU time, unit, bytes per second,
# items per second, label, error, error message, ratio, the yardstick's GB/s.
awk -F, -v runs="$runs" '
    function median(list,    v, n, i, j, t) {
        n = split(list, v, " ")
        for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) {
            t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
        }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    NF >= 13 {
        gsub(/"/, "", $2); names[$2] = 1
        own[$2] = own[$2] " " $7; yard[$2] = yard[$2] " " $13; ratios[$2] = ratios[$2] " " $12
        if (!($2 in low) || $12 + 0 < low[$2]) low[$2] = $12 + 0
        if (!($2 in high) || $12 + 0 > high[$2]) high[$2] = $12 + 0
    }
    END {
        for (name in names)
            printf "%-44s %9.2f %9.2f %7.3f (%.3f-%.3f)\n", name, median(own[name]) / 1e9,
                median(yard[name]), median(ratios[name]), low[name], high[name]
    }' <<<"$csv" | sort -V
