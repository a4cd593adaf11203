#!/bin/sh
# Runs a Windows program under wine, in the prefix WINEPREFIX names (the test presets set one
# inside the build directory), which is made once, under a lock, by whichever run comes first.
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
exec wine "$@"
