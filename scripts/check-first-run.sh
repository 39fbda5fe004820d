#!/usr/bin/env bash
# Walks a newcomer's first run on the X server in DISPLAY: README command 1 on a fresh account
# (an empty HOME, no XDG_* variables, nothing else of this shell's environment) must show the
# main window with the emulated keyboard found, at the default state path. Then a start that
# cannot go on must show its reason in a message box, answered with a real key press, and
# end with a failure code and one line on stderr. Any failure ends with a non-zero code.
set -euo pipefail
cd "$(dirname "$0")/.."
: "${DISPLAY:?an X server is needed: run under xvfb-run -a}"

home=$(mktemp -d)
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
    rm -rf "$home"
}
trap cleanup EXIT

fail() {
    echo "first run: $*" >&2
    for log in "$home"/*.log; do
        [ -f "$log" ] && { echo "--- $log" >&2; tail -n 20 "$log" >&2; }
    done
    exit 1
}

# A fresh account: the login's own variables only.
as_newcomer() {
    env -i PATH="/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" HOME="$home/user" \
        USER="$(id -un)" LOGNAME="$(id -un)" DISPLAY="$DISPLAY" "$@"
}

# The id of a visible window whose name is $1, waiting up to 60 s for it.
visible_window() {
    local id
    for _ in $(seq 300); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.2
    done
    return 1
}

mkdir -m 0700 "$home/user"
user_folder="$home/user/.local/share/QD-731"

echo "== first run: README command 1 on a fresh account"
if xdotool search --onlyvisible --name "Tesselix" >/dev/null 2>&1; then
    fail "a Tesselix window is already showing on $DISPLAY"
fi
as_newcomer bash scripts/run-emulated.sh >"$home/first.log" 2>&1 &
program_pid=$!
window=$(visible_window "Tesselix Keyboard Configuration") ||
    fail "the main window never showed"
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
[ -f "$user_folder/emulated-keyboard.state" ] || fail "no state file at the default path"
[ -f "$user_folder/\$Profile0" ] || fail "the keyboard's profile was never read"
[ "$(stat -c %a "$user_folder")" = 700 ] || fail "the per-user folder is not private"
echo "window $window shows the emulated keyboard; $user_folder holds: $(ls "$user_folder" | tr '\n' ' ')"
as_newcomer build/bin/tesselix /Kill >>"$home/first.log" 2>&1 || fail "/Kill failed"
wait "$program_pid" || fail "the first run ended with code $?"
program_pid=

echo "== a start that cannot go on"
printf 'not a keyboard' >"$home/damaged.state"
as_newcomer DEVPIPE_EMULATE="$home/damaged.state" bash scripts/run-emulated.sh \
    >"$home/failing.log" 2>&1 &
program_pid=$!
box=$(visible_window "^Tesselix$") || fail "no message box told the reason"
# Focus, then a real key press through XTEST (never an event sent to the window).
xdotool windowfocus --sync "$box"
xdotool key Return
code=0
wait "$program_pid" || code=$?
program_pid=
[ "$code" -ne 0 ] || fail "a failing start ended with exit code 0"
said=$(grep -c '^tesselix: ' "$home/failing.log" || true)
[ "$said" = 1 ] || fail "expected one line saying why, found $said"
echo "exit code $code, and: $(grep '^tesselix: ' "$home/failing.log")"
