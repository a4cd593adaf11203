#!/usr/bin/env bash
# The packed and restored files of both Windows builds, run under wine, against those of the Linux
# build for the same inputs: the shipped sample, a random file of several chunks with bytes after
# its last record, and an empty file. Run from the source tree after the test and Windows
# workflows: tests/windows/same_bytes.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR...
set -euo pipefail
linux=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp samples/level1.obj "$work/level1.obj"
head -c 3000017 /dev/urandom >"$work/random.obj"
: >"$work/empty.obj"
for input in level1 random empty; do
    "$linux/vokpak" "$work/$input.obj" >/dev/null 2>&1
    mv "$work/$input.zvk" "$work/$input.linux.zvk"
    "$linux/vokunpak" "$work/$input.linux.zvk" "$work/$input.linux.back"
done
status=0
for build in "$@"; do
    for input in level1 random empty; do
        WINEPREFIX=$PWD/$build/wine cmake/toolchains/wine.sh "$build/vokpak.exe" \
            "$work/$input.obj" >/dev/null 2>&1
        WINEPREFIX=$PWD/$build/wine cmake/toolchains/wine.sh "$build/vokunpak.exe" \
            "$work/$input.zvk" "$work/$input.back"
        for kind in zvk back; do
            if cmp "$work/$input.linux.$kind" "$work/$input.$kind"; then
                echo "$build: $input.$kind the same as on Linux ($(stat -c %s "$work/$input.$kind") bytes)"
            else
                status=1
            fi
        done
        rm "$work/$input.zvk" "$work/$input.back"
    done
done
exit $status
