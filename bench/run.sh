#!/usr/bin/env bash
# Measures the tool beside its yardsticks and prints one table of ratios (lower is better for
# times and memory, higher for throughput):
#   - a whole run on a SIZE MiB input (default 1024) on tmpfs and on a disk-backed directory,
#     against dd copying as many MiB as the packed output holds; best of 5 alternating runs;
#   - a run on a 4,800-byte input against cp of it; median of 40 alternating runs;
#   - peak resident memory (/usr/bin/time %M) against 16 MiB;
#   - the same three for vokunpak on the packed files;
#   - vokpak_bench: each codec path against memcpy of the same input size and against its own
#     traffic (the same loads and stores with nothing between them), in VOKPAK_BENCH_RUNS
#     processes (default 3), median of 5 repetitions in each.
# Every output is removed before each timed run, so each run writes a new file. Then it draws the
# codec figures (bench/plot.py, with Debian's python3-matplotlib) into VOKPAK_BENCH_PLOT.
#
#   bench/run.sh [SIZE_MIB]        environment: VOKPAK_BENCH_TMPFS (default /dev/shm),
#                                  VOKPAK_BENCH_DISK (default /var/tmp),
#                                  VOKPAK_BENCH_RUNS (default 3),
#                                  VOKPAK_BENCH_PLOT (default docs/performance.svg;
#                                  empty for no plot)
set -euo pipefail
cd "$(dirname "$0")/.."

size_mib=${1:-1024}
tmpfs_root=${VOKPAK_BENCH_TMPFS:-/dev/shm}
disk_root=${VOKPAK_BENCH_DISK:-/var/tmp}

cmake --preset bench >/dev/null
cmake --build --preset bench >/dev/null
build=build/bench
tool=$PWD/$build/vokpak
timer=$PWD/$build/bench/vokpak_spawn_timer

tmpfs_dir=$(mktemp -d "$tmpfs_root/vokpak-bench.XXXXXX")
disk_dir=$(mktemp -d "$disk_root/vokpak-bench.XXXXXX")
trap 'rm -rf "$tmpfs_dir" "$disk_dir"' EXIT

# Random-ish input, made once on tmpfs and copied to disk.
head -c $((size_mib * 1048576)) /dev/urandom >"$tmpfs_dir/big.obj"
cp "$tmpfs_dir/big.obj" "$disk_dir/big.obj"
head -c 4800 /dev/urandom >"$tmpfs_dir/small.obj"
input_bytes=$((size_mib * 1048576))
output_bytes=$((input_bytes / 48 * 36))
count=$(((output_bytes + 1048575) / 1048576))

rows=()
row() { rows+=("$(printf '%-70s %14s %14s %8s %16s %8s' "$@")"); }

disk_label="$(df --output=fstype "$disk_dir" | tail -1) $disk_root"

# compare LABEL DIR RUNS best|median YARDSTICK_NAME TIMER_ARGUMENTS...: one row of the timer's
# figures for the two commands it runs alternately in DIR.
compare() {
    local label=$1 dir=$2 runs=$3 pick=$4 yardstick=$5 t
    shift 5
    t=$(cd "$dir" && "$timer" "$runs" "$pick" "$@")
    read -r a b ratio <<<"$t"
    row "$label" "$a" "$b ($yardstick)" "$ratio"
}

# peak LABEL OUTPUT COMMAND...: peak resident memory of COMMAND run in the tmpfs directory,
# after OUTPUT is removed.
peak() {
    local label=$1 output=$2 kib
    shift 2
    if [[ ! -x /usr/bin/time ]]; then
        row "$label: /usr/bin/time missing" "-" "-" "-"
        return
    fi
    rm -f "$tmpfs_dir/$output"
    kib=$(cd "$tmpfs_dir" && /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)
    row "$label: KiB" "$kib" "16384 (16 MiB)" "$(awk "BEGIN{printf \"%.3f\", $kib/16384}")"
}

for dir in "$tmpfs_dir" "$disk_dir"; do
    label=$([[ $dir == "$tmpfs_dir" ]] && echo tmpfs || echo "$disk_label")
    compare "run, $size_mib MiB, $label: s" "$dir" 5 best dd -r big.zvk -r dd.out \
        -- "$tool" big.obj -- /bin/dd if=big.obj of=dd.out bs=1M count="$count"
done
compare "run, 4,800 bytes, tmpfs: s (median of 40)" "$tmpfs_dir" 40 median cp \
    -r small.zvk -r cp.out -- "$tool" small.obj -- /bin/cp small.obj cp.out
peak "peak resident, $size_mib MiB" big.zvk "$tool" big.obj
peak "peak resident, 4,800 bytes" small.zvk "$tool" small.obj

# vokunpak on the packed files, against the same yardsticks: dd copying as many MiB as the
# restored records hold, cp of the packed small file.
unpacker=$PWD/$build/vokunpak
(cd "$tmpfs_dir" && "$tool" big.obj >/dev/null 2>&1 && mv big.zvk big.pak && cp big.pak "$disk_dir/")
(cd "$tmpfs_dir" && "$tool" small.obj >/dev/null 2>&1 && mv small.zvk small.pak)
restored_mib=$(((input_bytes / 48 * 48 + 1048575) / 1048576))
for dir in "$tmpfs_dir" "$disk_dir"; do
    label=$([[ $dir == "$tmpfs_dir" ]] && echo tmpfs || echo "$disk_label")
    compare "vokunpak run, $size_mib MiB, $label: s" "$dir" 5 best dd -r big.out -r dd.out \
        -- "$unpacker" big.pak big.out -- /bin/dd if=big.obj of=dd.out bs=1M count="$restored_mib"
done
compare "vokunpak run, 3,600 bytes, tmpfs: s (median of 40)" "$tmpfs_dir" 40 median cp \
    -r small.out -r cp.out -- "$unpacker" small.pak small.out -- /bin/cp small.pak cp.out
peak "vokunpak peak resident, $size_mib MiB" big.out "$unpacker" big.pak big.out
peak "vokunpak peak resident, 3,600 bytes" small.out "$unpacker" small.pak small.out
rm -f "$tmpfs_dir"/big.* "$disk_dir"/big.*

# Codec throughput in GB/s of input. Each of RUNS processes of vokpak_bench measures every path,
# its traffic and memcpy of the same size side by side (median of 5 repetitions in random order,
# so that a change in the machine's load falls on every one alike); a row gives the median over
# the processes of each figure and of each run's ratios, the ratio to memcpy with its lowest and
# highest in brackets, then the path's traffic and the ratio to it (lowest and highest after the
# semicolon). Separate processes, because memcpy's own speed at 1 MiB differs from one process to
# the next (two modes about a fifth apart, seen on the same machine within minutes).
bench_runs=${VOKPAK_BENCH_RUNS:-3}
csv=""
for ((run = 1; run <= bench_runs; ++run)); do
    csv+=$("$PWD/$build/bench/vokpak_bench" --benchmark_format=csv --benchmark_repetitions=5 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        --benchmark_min_time=0.1 2>/dev/null | grep '_median"' | sed "s/_median//; s/^/$run,/")
    csv+=$'\n'
done
codec=$(awk -F, -v runs="$bench_runs" '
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
            if (name !~ /^BM_(pack|unpack)\//) continue
            size = name; sub(/.*\//, "", size)
            traffic = name; sub(/\//, "_traffic/", traffic)
            own = ""; yard = ""; lane = ""; ratios = ""; owns = ""
            low = ""; high = ""; own_low = ""; own_high = ""
            for (run = 1; run <= runs; ++run) {
                if (!((run, name) in bps) || !((run, "BM_memcpy/" size) in bps) ||
                    !((run, traffic) in bps)) continue
                r = bps[run, name] / bps[run, "BM_memcpy/" size]
                t = bps[run, name] / bps[run, traffic]
                own = own " " bps[run, name]; yard = yard " " bps[run, "BM_memcpy/" size]
                lane = lane " " bps[run, traffic]
                ratios = ratios " " r; owns = owns " " t
                if (low == "" || r < low) low = r
                if (high == "" || r > high) high = r
                if (own_low == "" || t < own_low) own_low = t
                if (own_high == "" || t > own_high) own_high = t
            }
            if (ratios == "") continue
            printf "%s,%.2f,%.2f,%.3f,%.3f,%.3f,%.2f,%.3f,%.3f,%.3f\n", name, median(own) / 1e9,
                median(yard) / 1e9, median(ratios), low, high, median(lane) / 1e9, median(owns),
                own_low, own_high
        }
    }' <<<"$csv" | sort -V)
while IFS=, read -r name bps memcpy ratio low high traffic own own_low own_high; do
    row "codec $name: GB/s ($low-$high; $own_low-$own_high)" "$bps" "$memcpy (memcpy)" "$ratio" \
        "$traffic (traffic)" "$own"
done <<<"$codec"

when=$(date -u '+%Y-%m-%d %H:%M UTC')
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
echo "vokpak bench, $when, $cpu, $(nproc) cores"
printf '%-70s %14s %14s %8s %16s %8s\n' "measure" "vokpak" "yardstick" "ratio" "own traffic" "ratio"
printf '%s\n' "${rows[@]}" | sed 's/ *$//'

# The codec rows drawn: each path's GB/s, memcpy's and the path's traffic, per size.
plot=${VOKPAK_BENCH_PLOT-docs/performance.svg}
if [[ -n $plot ]]; then
    if /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
        cut -d, -f1,2,3,7 <<<"$codec" >"$tmpfs_dir/codec.csv"
        /usr/bin/python3 bench/plot.py "$tmpfs_dir/codec.csv" \
            "vokpak codec paths, $when, $cpu (median of $bench_runs processes)" "$plot"
        echo "plot of the codec figures: $plot" >&2
    else
        echo "no plot: /usr/bin/python3 has no matplotlib (Debian package python3-matplotlib)" >&2
    fi
fi
