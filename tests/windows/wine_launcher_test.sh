#!/bin/sh
# The wine launcher against a stand-in for wine: a process wine could not start is started once
# more, and the log says so; a program that ran and failed is run once, its status and output
# as they were. Usage: wine_launcher_test.sh LAUNCHER
set -eu
launcher=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/prefix"
touch "$work/prefix/system.reg"
# The stand-in: each call is counted in $work/calls; it does what $work/plan says of that call:
# "unstarted" (wine's message, status 1), "silent" (no output, status 1), "fails" (a test's
# output, status 3), or "passes".
cat >"$work/bin/wine" <<'STANDIN'
#!/bin/sh
n=$(($(cat "$WORK/calls" 2>/dev/null || echo 0) + 1))
echo "$n" >"$WORK/calls"
case $(sed -n "${n}p" "$WORK/plan") in
unstarted) echo "Application could not be started, or no application associated with the specified file." >&2
           echo "ShellExecuteEx failed: Internal error." >&2; exit 1 ;;
silent) exit 1 ;;
fails) echo "[  FAILED  ] Case.Fails"; echo "expected 1, got 2" >&2; exit 3 ;;
*) echo "[  PASSED  ] 1 test: $*"; exit 0 ;;
esac
STANDIN
chmod +x "$work/bin/wine"
export WORK="$work" WINEPREFIX="$work/prefix" PATH="$work/bin:$PATH"

failures=0
# plan (one word per call), expected status, expected calls, a line the combined output must
# hold, and whether the log must say that the program was started again
check() {
    printf '%s\n' $1 >"$work/plan"
    rm -f "$work/calls"
    status=0
    sh "$launcher" prog.exe --flag >"$work/output" 2>&1 || status=$?
    calls=$(cat "$work/calls")
    again=no
    grep -q "starting it once more" "$work/output" && again=yes
    if [ "$status" != "$2" ] || [ "$calls" != "$3" ] || ! grep -qF "$4" "$work/output" ||
        [ "$again" != "$5" ]; then
        echo "FAILED: plan '$1': status $status (want $2), calls $calls (want $3), again $again (want $5):"
        cat "$work/output"
        failures=$((failures + 1))
    fi
}
check "passes" 0 1 "PASSED  ] 1 test: prog.exe --flag" no
check "unstarted passes" 0 2 "PASSED  ] 1 test: prog.exe --flag" yes
check "silent passes" 0 2 "PASSED" yes
check "unstarted unstarted" 1 2 "ShellExecuteEx failed" yes
check "unstarted fails" 3 2 "expected 1, got 2" yes
check "fails passes" 3 1 "[  FAILED  ] Case.Fails" no
[ "$failures" -eq 0 ]
