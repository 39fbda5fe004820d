#!/usr/bin/env bash
# CPU cost of the lighting preview, run by hand (not in CI):
#  1. the program with its window shown, the lighting view on and a preview effect running
#     at 20 steps a second, on the real window under a virtual display;
#  2. the program hidden in the notification area (started with /Start);
#  3. the minimal Qt tray program of footprint.sh (tesselix_bench_tray_floor), measured the
#     same way, as the floor.
# Each figure is the process's user + system CPU time over the measuring time, in percent of
# one core. Usage: bench/preview-cpu.sh [build folder] [effect] [seconds shown] [seconds hidden]
# Needs Xvfb; starts its own on display :97 unless DISPLAY is set.
set -euo pipefail

build=${1:-build}
effect=${2:-11}
shownSeconds=${3:-20}
hiddenSeconds=${4:-30}
bin=$(cd "$build/bin" && pwd)
tray=$bin/tesselix_bench_tray_floor

work=$(mktemp -d)
trap 'kill ${xvfb:-} 2>/dev/null || true; rm -rf "$work"' EXIT
if [[ -z ${DISPLAY:-} ]]; then
    Xvfb :97 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=:97
    sleep 1
fi
export QT_QPA_PLATFORM=xcb
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export DEVPIPE_EMULATE=$work/keyboard.state

ticks=$(getconf CLK_TCK)
cpuTicks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Percent of one core that process $1 used over $2 seconds.
measure() {
    local before after
    before=$(cpuTicks "$1")
    sleep "$2"
    after=$(cpuTicks "$1")
    awk -v used=$((after - before)) -v ticks="$ticks" -v seconds="$2" \
        'BEGIN { printf "%.3f", 100 * used / ticks / seconds }'
}
stopProgram() {
    "$bin/tesselix" /Kill >/dev/null 2>&1 || true
    wait "$1" 2>/dev/null || true
}

# The keyboard's active profile runs the effect; the lighting view of profile 0 is on.
"$bin/tesselixctl" profile 1 >/dev/null
"$bin/tesselixctl" lighting set --profile 1 --effect "$effect" --multicolor on >/dev/null
mkdir -p "$XDG_DATA_HOME/QD-731"
printf '[KEYCOLOR]\nProfile0=1\n' >"$XDG_DATA_HOME/QD-731/wskb.ini"

"$bin/tesselix" &
program=$!
sleep 5
shown=$(measure $program "$shownSeconds")
stopProgram $program

"$bin/tesselix" /Start &
program=$!
sleep 5
hidden=$(measure $program "$hiddenSeconds")
stopProgram $program

floor=n/a
if [[ -x $tray ]]; then
    "$tray" &
    trayProgram=$!
    sleep 3
    floor=$(measure $trayProgram "$hiddenSeconds")
    kill $trayProgram
    wait $trayProgram 2>/dev/null || true
fi

echo "preview of effect $effect, window shown, 20 steps/s: $shown % of one core (${shownSeconds} s)"
echo "program hidden in the notification area:      $hidden % of one core (${hiddenSeconds} s)"
echo "minimal Qt tray program:                      $floor % of one core (${hiddenSeconds} s)"
