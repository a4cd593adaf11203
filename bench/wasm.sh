#!/usr/bin/env bash
# The WebAssembly build beside the native one on this machine, as ratios (higher is better):
#   - each codec path of the wasm build under Node (vokpak_wasm_bench) against the native ssse3
#     path (vokpak_bench), pack and unpack at 48 KiB, 1 MiB and 64 MiB: RUNS processes of each,
#     alternating, each giving the median of 5 repetitions; a row is the median over processes;
#   - the npm package's pack of a 1 MiB Uint8Array, with its copies into and out of the module's
#     memory, and its zero-copy form (ModuleBuffer views) against the wasm_simd128 path's own
#     pack at 1 MiB, from bench/js_bench.mjs in the same processes' turns.
#
#   bench/wasm.sh                 environment: VOKPAK_BENCH_RUNS (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${VOKPAK_BENCH_RUNS:-5}
export NODE_PATH=/usr/share/nodejs

cmake --preset bench >/dev/null
cmake --build --preset bench --parallel 6 >/dev/null
cmake --preset wasm -DVOKPAK_BUILD_BENCH=ON >/dev/null
cmake --build --preset wasm --parallel 6 >/dev/null

csv=""
for run in $(seq "$runs"); do
    csv+=$(build/bench/bench/vokpak_bench --benchmark_format=csv --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
        --benchmark_filter='BM_(pack|unpack)/ssse3/' 2>/dev/null |
        grep '_median"' | sed 's/_median//; s/"//g' | cut -d, -f1,6 | sed "s/^/$run,/")$'\n'
    csv+=$(node build/wasm/bench/vokpak_wasm_bench.js | sed "s/^/$run,/")$'\n'
    csv+=$(node bench/js_bench.mjs build/wasm/js/package/index.js | sed "s/^/$run,/")$'\n'
done

echo "$csv" | awk -F, '
    function median(list,    v, n, i, j, t) {
        n = split(list, v, " ")
        for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    NF == 3 { rate[$2] = rate[$2] " " $3; names[$2] = 1 }
    END {
        printf "%-34s %10s %10s %7s\n", "wasm build under Node", "GB/s", "ssse3", "ratio"
        split("pack unpack", ops, " ")
        split("49152 1048576 67108864", sizes, " ")
        split("wasm_simd128 scalar", paths, " ")
        for (p = 1; p <= 2; ++p) for (o = 1; o <= 2; ++o) for (s = 1; s <= 3; ++s) {
            own = "BM_" ops[o] "/" paths[p] "/" sizes[s]
            base = "BM_" ops[o] "/ssse3/" sizes[s]
            if (!(own in names)) continue
            printf "%-34s %10.2f %10.2f %7.2f\n", own, median(rate[own]) / 1e9,
                median(rate[base]) / 1e9, median(rate[own]) / median(rate[base])
        }
        path = median(rate["BM_pack/wasm_simd128/1048576"])
        printf "\n%-34s %10s %10s %7s\n", "npm package, 1 MiB", "GB/s", "path", "ratio"
        split("js_pack/copies js_pack/zero_copy js_unpack/copies js_unpack/zero_copy", forms, " ")
        for (f = 1; f <= 4; ++f) {
            base = forms[f] ~ /unpack/ ? median(rate["BM_unpack/wasm_simd128/1048576"]) : path
            printf "%-34s %10.2f %10.2f %7.2f\n", forms[f], median(rate[forms[f]]) / 1e9,
                base / 1e9, median(rate[forms[f]]) / base
        }
    }'
