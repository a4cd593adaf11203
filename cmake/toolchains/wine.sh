#!/bin/sh
# Runs a Windows program under wine, in the prefix WINEPREFIX names (the test presets set one
# inside the build directory), which is made once, under a lock, by whichever run comes first.
#
# A program that wine could not start (wine says "Application could not be started", or the run
# failed with nothing written at all, which no program here does) is started once more, saying
# so on standard error: a busy machine makes wine fail so now and then, and that is no fault of
# the program. A program that ran and failed is not started again: its status and its output
# stand as they were.
set -e
: "${WINEPREFIX:?WINEPREFIX must name the wine prefix to use}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
# No prompts to install the .NET and HTML runtimes, which nothing here uses.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    flock "$WINEPREFIX.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || wineboot -i >/dev/null 2>&1'
fi

log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT

# Runs wine once, its output passed on as it comes and kept in $log; sets `status`.
run_once() {
    rm -f "$log/out" "$log/err" "$log/out.txt" "$log/err.txt"
    mkfifo "$log/out" "$log/err"
    tee "$log/out.txt" <"$log/out" &
    tee "$log/err.txt" <"$log/err" >&2 &
    status=0
    wine "$@" >"$log/out" 2>"$log/err" || status=$?
    wait
}

not_started() {
    [ "$status" -ne 0 ] || return 1
    grep -q "Application could not be started" "$log/err.txt" && return 0
    [ ! -s "$log/out.txt" ] && [ ! -s "$log/err.txt" ]
}

run_once "$@"
if not_started; then
    echo "wine.sh: wine could not start $1 (status $status); starting it once more" >&2
    run_once "$@"
fi
exit "$status"
