#!/usr/bin/env bash
# The WebAssembly build beside the native one on this machine, as ratios (higher is better):
#   - each codec path of the wasm build under Node (vokpak_wasm_bench) against the native ssse3
#     path (vokpak_bench), pack and unpack at 48 KiB, 1 MiB and 64 MiB: RUNS processes of each,
#     alternating, each giving the median of 5 repetitions after one left out; a row is the
#     median over processes;
#   - the npm package's pack of a 1 MiB Uint8Array, with its copies into and out of the module's
#     memory, the same into an array that the loop reuses (the copies without a fresh result),
#     and its zero-copy form (ModuleBuffer views) against the wasm_simd128 path's own
#     pack at 1 MiB, from bench/js_bench.mjs in the same processes' turns;
#   - where Debian's chromium is installed, both again in headless Chromium, a page of the wasm
#     build's directory (bench/wasm_bench.html) served on 127.0.0.1, one browser per turn.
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

# The page's lines of one headless Chromium, prefixed "chromium:", once it has logged them all.
work=$(mktemp -d)
server_pid=""
trap '[[ -z $server_pid ]] || kill "$server_pid"; rm -rf "$work"' EXIT
if command -v chromium >/dev/null; then
    /usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory build/wasm >"$work/server" 2>&1 &
    server_pid=$!
    until grep -q 'port [0-9]*' "$work/server"; do sleep 0.1; done
    port=$(grep -o 'port [0-9]*' "$work/server" | head -1 | cut -d' ' -f2)
fi
chromium_lines() {
    [[ -n $server_pid ]] || return 0
    rm -rf "$work/profile" "$work/log"
    timeout 300 chromium --headless=new --no-sandbox --disable-gpu --enable-logging=stderr --v=0 \
        --user-data-dir="$work/profile" "http://127.0.0.1:$port/bench/wasm_bench.html" \
        >"$work/log" 2>&1 &
    local browser=$!
    until grep -q 'BENCH done' "$work/log" 2>/dev/null || ! kill -0 "$browser" 2>/dev/null; do
        sleep 0.5
    done
    kill "$browser" 2>/dev/null || true
    wait "$browser" 2>/dev/null || true
    grep -o 'BENCH [^ "]*,[0-9]*' "$work/log" | sed 's/^BENCH /chromium:/'
}

csv=""
for run in $(seq "$runs"); do
    csv+=$(build/bench/bench/vokpak_bench --benchmark_format=csv --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_min_time=0.1 \
        --benchmark_filter='BM_(pack|unpack)/ssse3/' 2>/dev/null |
        grep '_median"' | sed 's/_median//; s/"//g' | cut -d, -f1,6 | sed "s/^/$run,/")$'\n'
    csv+=$(node build/wasm/bench/vokpak_wasm_bench.js | sed "s/^/$run,/")$'\n'
    csv+=$(node bench/js_bench.mjs build/wasm/js/package/index.js | sed "s/^/$run,/")$'\n'
    csv+=$(chromium_lines | sed "s/^/$run,/")$'\n'
done

echo "$csv" | awk -F, '
    function median(list,    v, n, i, j, t) {
        n = split(list, v, " ")
        for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    NF == 3 { rate[$2] = rate[$2] " " $3; names[$2] = 1 }
    END {
        split("pack unpack", ops, " ")
        split("49152 1048576 67108864", sizes, " ")
        split("wasm_simd128 scalar", paths, " ")
        split("js_pack/copies js_pack/reused js_pack/zero_copy js_unpack/copies js_unpack/reused js_unpack/zero_copy", forms, " ")
        split(":chromium:", engines, ":")
        split("Node:Chromium", titles, ":")
        for (e = 1; e <= 2; ++e) {
            engine = e == 1 ? "" : "chromium:"
            if (!((engine "BM_pack/wasm_simd128/1048576") in names)) continue
            printf "%s%-34s %10s %10s %7s\n", e == 1 ? "" : "\n", "wasm build in " titles[e],
                "GB/s", "ssse3", "ratio"
            for (p = 1; p <= 2; ++p) for (o = 1; o <= 2; ++o) for (s = 1; s <= 3; ++s) {
                own = engine "BM_" ops[o] "/" paths[p] "/" sizes[s]
                base = "BM_" ops[o] "/ssse3/" sizes[s]
                if (!(own in names)) continue
                printf "%-34s %10.2f %10.2f %7.2f\n", own, median(rate[own]) / 1e9,
                    median(rate[base]) / 1e9, median(rate[own]) / median(rate[base])
            }
            printf "\n%-34s %10s %10s %7s\n", "npm package in " titles[e] ", 1 MiB", "GB/s",
                "path", "ratio"
            for (f = 1; f <= 6; ++f) {
                op = forms[f] ~ /unpack/ ? "unpack" : "pack"
                base = median(rate[engine "BM_" op "/wasm_simd128/1048576"])
                own = engine forms[f]
                printf "%-34s %10.2f %10.2f %7.2f\n", own, median(rate[own]) / 1e9, base / 1e9,
                    median(rate[own]) / base
            }
        }
    }'
