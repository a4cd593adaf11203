#!/usr/bin/env bash
# Fuzzes each target of the fuzz build for a bounded time, on a copy of its seed corpus and
# regressions so that the repository is not changed. Fails on any finding; the input that
# found it is kept under the work directory and belongs in fuzz/regressions/NAME.
# Usage: fuzz/run.sh [SECONDS_PER_TARGET]   (after cmake --workflow --preset fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bin=build/fuzz/fuzz
work=$(mktemp -d "${TMPDIR:-/tmp}/vokpak-fuzz-run.XXXXXX")
status=0
for target in "$bin"/fuzz_*; do
    name=${target##*/fuzz_}
    mkdir -p "$work/$name/corpus" "$work/$name/findings"
    cp fuzz/corpus/"$name"/* "$work/$name/corpus/"
    find fuzz/regressions/"$name" -type f ! -name '.*' -exec cp {} "$work/$name/corpus/" \;
    echo "fuzz_$name: ${seconds}s"
    if ! ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
        UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/$name/findings/" "$work/$name/corpus" >"$work/$name/log" 2>&1; then
        echo "fuzz_$name: FINDING (log and input in $work/$name)"
        tail -n 40 "$work/$name/log"
        status=1
    else
        grep -E '^Done [0-9]+ runs' "$work/$name/log" || true
    fi
done
if ((status == 0)); then rm -rf "$work"; fi
exit "$status"
