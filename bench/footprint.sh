#!/usr/bin/env bash
# What the program costs while it waits: a minimal Qt 6 tray program (the floor) and
# `tesselix /Start` run side by side under one Xvfb with a tray host and the emulated
# keyboard. For each: resident and private dirty memory after settling, CPU and wake-ups
# (context switches) over an idle window in the tray, the time from start to the tray icon,
# and the same with the window shown. Run by hand (not in CI):
#   bash bench/footprint.sh [IDLE_SECONDS] [OTHER_PROGRAM_FOLDER]
# OTHER_PROGRAM_FOLDER (the bin/ folder of another build, e.g. of the commit before a change)
# is measured in the same run, one program at a time, as "before".
set -euo pipefail
cd "$(dirname "$0")/.."
idle=${1:-30}
before=${2:-}
settle=5

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target tesselix tesselix_bench_tray_floor >/dev/null
# A freshly linked file sits in the page cache as dirty pages, which smaps counts as the
# private dirty memory of every process that maps it until they are written back.
sync build/bin/tesselix build/bin/libDevPipe.so build/bin/tesselix_bench_tray_floor
if [ -n "$before" ]; then
    sync "$before/tesselix" "$before/libDevPipe.so"
fi

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

display_file="$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$display_file" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$display_file")" QT_QPA_PLATFORM=xcb
trayer --edge bottom --expand false --widthtype request >/dev/null 2>&1 &
pids+=($!)
sleep 1

export HOME="$work/home" XDG_RUNTIME_DIR="$work/run" XDG_CONFIG_HOME="$work/home/config"
export XDG_DATA_HOME="$work/home/data" DEVPIPE_EMULATE="$work/keyboard.state"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

now_ms() { date +%s%3N; }
ticks() { # utime + stime of a process, in clock ticks
    awk '{print $14 + $15}' "/proc/$1/stat"
}
switches() { # context switches of each thread: "tid count" lines
    local task
    for task in /proc/"$1"/task/*; do
        awk -v tid="${task##*/}" '/ctxt_switches/ {sum += $2} END {print tid, sum + 0}' \
            "$task/status" 2>/dev/null || true
    done | sort
}
# Wake-ups per second between two snapshots of `switches`, over the threads in both (a
# thread that ended or began between them would otherwise count its whole life).
wakeups() { # before, after, seconds
    join <(echo "$1") <(echo "$2") |
        awk -v s="$3" '{n += $3 - $2} END {printf "%.1f", n / s}'
}
rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$1/status"; }
# The memory only this process holds and has written: what it costs beyond shared libraries.
dirty_kb() { awk '/^Private_Dirty/ {print $2}' "/proc/$1/smaps_rollup"; }
# Whether a window of the process is mapped: with "icon", only a small one (the tray icon
# that the tray host embedded), otherwise any (the tray icon or the window).
shown() { # pid, [icon]
    local window
    for window in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        [ -z "${2:-}" ] && return 0
        eval "$(xdotool getwindowgeometry --shell "$window")"
        [ "$WIDTH" -le 64 ] && [ "$HEIGHT" -le 64 ] && return 0
    done
    return 1
}

# Starts a program, waits for its tray icon, lets it settle, measures an idle window.
measure() { # name, then the command
    local name=$1
    shift
    local started pid elapsed
    started=$(now_ms)
    "$@" >/dev/null 2>&1 &
    pid=$!
    pids+=("$pid")
    elapsed=""
    for _ in $(seq 2000); do
        if shown "$pid" icon; then
            elapsed=$(($(now_ms) - started))
            break
        fi
        sleep 0.002
    done
    sleep "$settle"
    local t0 s0 t1 s1 hz
    hz=$(getconf CLK_TCK)
    t0=$(ticks "$pid")
    s0=$(switches "$pid")
    sleep "$idle"
    t1=$(ticks "$pid")
    s1=$(switches "$pid")
    local cpu wakeups rss
    cpu=$(awk -v t="$((t1 - t0))" -v hz="$hz" -v s="$idle" 'BEGIN {printf "%.3f", 100 * t / hz / s}')
    wakeups=$(wakeups "$s0" "$s1" "$idle")
    rss=$(rss_kb "$pid")
    dirty=$(dirty_kb "$pid")
    echo "$name $rss $dirty $cpu $wakeups ${elapsed:-?}"
    echo "$pid" >"$work/$name.pid"
}

printf '%-22s %10s %12s %8s %12s %14s\n' program "RSS (kB)" "dirty (kB)" "CPU %" "wake-ups/s" \
    "to icon (ms)"
report() { printf '%-22s %10s %12s %8s %12s %14s\n' "$@"; }
end_measured() { # name: ends the program measured under that name
    kill "$(cat "$work/$1.pid")" 2>/dev/null || true
    sleep 1
}

# Back in the tray after the window was shown: Cancel hides it, and its pictures go. Then a
# second start hands 'OPEN' over and ends once the first instance has shown the window (its
# own start-up included): how long the window takes to come back.
hide_and_reopen() { # name of the shown program, its binary
    local shown_pid window started
    shown_pid=$(cat "$work/$1.pid")
    IFS=, read -r cancel_x cancel_y cancel_w cancel_h < <(sed -n 's/^CONTROL_CANCEL=//p' resources/skin/Main.ini | tr -d '\r')
    window=$(xdotool search --onlyvisible --pid "$shown_pid" --name Configuration | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + cancel_x + cancel_w / 2)) $((Y + cancel_y + cancel_h / 2)) click 1
    sleep "$settle"
    local s0 t0 hidden_cpu hidden_wake
    s0=$(switches "$shown_pid")
    t0=$(ticks "$shown_pid")
    sleep "$idle"
    hidden_cpu=$(awk -v t="$(($(ticks "$shown_pid") - t0))" -v hz="$(getconf CLK_TCK)" -v s="$idle" 'BEGIN {printf "%.3f", 100 * t / hz / s}')
    hidden_wake=$(wakeups "$s0" "$(switches "$shown_pid")" "$idle")
    report "${1%-shown}-hidden-again" "$(rss_kb "$shown_pid")" "$(dirty_kb "$shown_pid")" \
        "$hidden_cpu" "$hidden_wake" -
    started=$(now_ms)
    "$2"
    echo "${1%-shown}: second start, 'OPEN' handed over and the window shown: $(($(now_ms) - started)) ms"
}

# The tray's Open the first time: the window builds its parts then. A second start hands
# 'OPEN' over and ends once the first instance has shown the window.
first_open() { # name, binary
    local started
    started=$(now_ms)
    "$2"
    echo "$1: first open from the tray, the window built and shown: $(($(now_ms) - started)) ms, its own start-up included"
}

floor=$(measure floor-tray build/bin/tesselix_bench_tray_floor)
report $floor
program=$(measure tesselix-tray build/bin/tesselix /Start)
report $program
first_open tesselix build/bin/tesselix
end_measured tesselix-tray
if [ -n "$before" ]; then
    before_program=$(measure before-tray "$before/tesselix" /Start)
    report $before_program
    first_open before "$before/tesselix"
    end_measured before-tray
fi
floor_shown=$(measure floor-shown build/bin/tesselix_bench_tray_floor --show)
report $floor_shown
program_shown=$(measure tesselix-shown build/bin/tesselix)
report $program_shown
hide_and_reopen tesselix-shown build/bin/tesselix
end_measured tesselix-shown
if [ -n "$before" ]; then
    before_shown=$(measure before-shown "$before/tesselix")
    report $before_shown
    hide_and_reopen before-shown "$before/tesselix"
    end_measured before-shown
fi

# Start to tray icon over several starts (each ended before the next): the median.
median_start() { # name, then the command
    local name=$1 times=() started pid
    shift
    for _ in 1 2 3 4 5; do
        started=$(now_ms)
        "$@" >/dev/null 2>&1 &
        pid=$!
        for _ in $(seq 2000); do
            shown "$pid" icon && break
            sleep 0.002
        done
        times+=($(($(now_ms) - started)))
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        sleep 0.5
    done
    printf '%s\n' "${times[@]}" | sort -n | sed -n 3p >"$work/$name.median"
    echo "$name: start to tray icon, median of 5: $(cat "$work/$name.median") ms (${times[*]})"
}
median_start floor build/bin/tesselix_bench_tray_floor
median_start tesselix build/bin/tesselix /Start
if [ -n "$before" ]; then
    median_start before "$before/tesselix" /Start
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }
read -r _ f_rss f_dirty _ <<<"$floor"
read -r _ fs_rss _ <<<"$floor_shown"
echo
ratios() { # name, tray line, shown line
    local p_rss p_dirty ps_rss
    read -r _ p_rss p_dirty _ <<<"$2"
    read -r _ ps_rss _ <<<"$3"
    echo "$1 / floor: in the tray memory $(ratio "$p_rss" "$f_rss") (target 1.25), private dirty $(ratio "$p_dirty" "$f_dirty") (1.5); window shown $(ratio "$ps_rss" "$fs_rss") (1.5); start to tray icon $(ratio "$(cat "$work/$1.median")" "$(cat "$work/floor.median")") (1.5)"
}
ratios tesselix "$program" "$program_shown"
if [ -n "$before" ]; then
    ratios before "$before_program" "$before_shown"
fi
