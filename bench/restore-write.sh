#!/usr/bin/env bash
# A full write through `tesselixctl restore` against the emulated keyboard answering each
# frame after 1 ms: a profile file with three key maps and a macro area filled to the
# keyboard's capacity is restored RUNS times, and each run's write, from BeginAccess out to
# the answer to EndAccess in (times from the library's trace, which itself costs a little),
# is set against its bound: one millisecond per frame plus the 10 ms that EndAccess waits
# before it sends. The whole process's wall time is shown beside it. Run by hand (not in
# CI):
#   bash bench/restore-write.sh [RUNS]     (BUILD_DIR=... to use another build tree)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
build=${BUILD_DIR:-build}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tesselixctl DevPipe >/dev/null
ctl="$PWD/$build/bin/tesselixctl"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
mkdir -p "$HOME"
state="$work/keyboard.state"
keyboard() { "$ctl" --emulate="$state" "$@"; }

# One macro of PAIRS key presses and releases.
macro_text() {
    echo 'macro 1 "Fill"'
    for ((i = 0; i < $1; i++)); do printf 'press A\nrelease A\n'; done
    echo end
}
# The keyboard as it came, to go back to before each run: restore writes only what
# differs from the keyboard.
keyboard backup "$work/factory.tpx" >/dev/null
# The longest such macro the keyboard takes: the macro area is then full.
pairs=520
until macro_text "$pairs" >"$work/macro.txt" &&
    keyboard macros import "$work/macro.txt" --replace >/dev/null 2>&1; do
    pairs=$((pairs - 1))
    [ "$pairs" -gt 0 ] || { echo "no macro fits the keyboard" >&2; exit 1; }
done
keyboard status | grep "macro memory"
keyboard backup "$work/full.tpx" >/dev/null

ratios=()
for ((run = 1; run <= runs; run++)); do
    keyboard restore "$work/factory.tpx" >/dev/null
    started=$(date +%s%N)
    DEVPIPE_EMULATE_LATENCY_US=1000 keyboard --trace "$work/trace.txt" restore "$work/full.tpx" \
        >/dev/null 2>&1
    ended=$(date +%s%N)
    # Trace lines: seconds, channel, direction, then the bytes; byte 3 is the command. The
    # write runs from BeginAccess (1) out to the answer to EndAccess (2); the reads before it
    # and the cache file that restore saves first are not part of it.
    line=$(awk -v wall=$(((ended - started) / 1000)) '
        $2 == "control" && $3 == "out" && $7 == "01" && first == "" { first = $1 }
        $2 == "control" && $3 == "out" && first != "" && last == "" { frames++; if ($7 == "02") ends++ }
        $2 == "control" && $3 == "in" && $7 == "02" && first != "" && last == "" { last = $1 }
        END {
            bound = frames + 10 * ends
            measured = (last - first) * 1000
            printf "frames %d  bound %.1f ms  measured %.1f ms  ratio %.3f  process %.1f ms\n",
                   frames, bound, measured, measured / bound, wall / 1000
        }' "$work/trace.txt")
    echo "run $run: $line"
    ratios+=("$(sed 's/.*ratio \([0-9.]*\).*/\1/' <<<"$line")")
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{r[NR] = $1} END {print "median ratio " r[int((NR + 1) / 2)]}'
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
