#!/usr/bin/env bash
# A full write (three key maps and the whole macro area at 1 ms per frame,
# `tesselix_bench_device`) against its bound, quiet and with two busy processes on the same
# two cores: the benchmark and two `yes` are pinned there with taskset. Each frame goes on
# its own (taking and letting go the keyboard lock) and, as the program writes, all in one
# conversation; beside it, one transaction against the zero-latency emulator. Prints each
# run's figures and the medians. With BEFORE_BUILD_DIR naming a second build tree (of an older
# commit, say), both are measured in turns in the same run. Run by hand (not in CI):
#   bash bench/write-under-load.sh [RUNS]
#   (BUILD_DIR=..., BEFORE_BUILD_DIR=..., CORES=2,3 to choose the cores, JOBS=3)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
build=${BUILD_DIR:-build}
before=${BEFORE_BUILD_DIR:-}
jobs=${JOBS:-3}

command -v taskset >/dev/null || { echo "taskset (util-linux) is needed" >&2; exit 1; }

# The two least busy cores over half a second, unless chosen.
idlest_cores() {
    local first second
    first=$(grep '^cpu[0-9]' /proc/stat)
    sleep 0.5
    second=$(grep '^cpu[0-9]' /proc/stat)
    paste <(echo "$first") <(echo "$second") | awk '{
        n = NF / 2; busy = 0; idle = 0
        for (i = 2; i <= n; i++) { d = $(i + n) - $i; if (i == 5 || i == 6) idle += d; else busy += d }
        printf "%s %d\n", substr($1, 4), busy
    }' | sort -k2 -n | head -2 | cut -d' ' -f1 | paste -sd,
}
cores=${CORES:-$(idlest_cores)}

trees=("$build")
[ -n "$before" ] && trees=("$before" "$build")
for tree in "${trees[@]}"; do
    cmake --build "$tree" -j "$jobs" --target tesselix_bench_device DevPipe >/dev/null
done

busy=()
stop_busy() {
    local pid
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null || true; done
    busy=()
}
trap stop_busy EXIT

# The tree's full write against its bound, frame by frame and in one conversation (as the
# program writes), and one transaction against the zero-latency emulator in a conversation
# in µs, pinned to the cores: "ALONE CONVERSATION TRANSACTION".
figures_of() {
    local output
    output=$(taskset -c "$cores" "$1/bin/tesselix_bench_device" \
        --benchmark_filter='BM_FullWriteAtOneMillisecondPerFrame|BM_OneTransaction/inConversation:1' \
        --benchmark_format=json 2>/dev/null) || { echo "the benchmark of $1 failed" >&2; return 1; }
    python3 -c '
import json, sys
ratios, transaction = {}, None
for b in json.load(sys.stdin)["benchmarks"]:
    if b["name"].startswith("BM_OneTransaction"):
        transaction = b["real_time"]
    else:
        ratios["inConversation:1" in b["name"]] = b["ratio"]
if len(ratios) != 2 or transaction is None:
    sys.exit("the benchmark gave not every figure")
print("%.3f %.3f %.1f" % (ratios[False], ratios[True], transaction))' <<<"$output"
}

median() { sort -g | awk '{r[NR] = $1} END {if (NR == 0) exit 1; print r[int((NR + 1) / 2)]}'; }

# results[tree]: lines of the quiet figures, then the loaded ones.
declare -A results
for ((run = 1; run <= runs; run++)); do
    for tree in "${trees[@]}"; do
        quiet=$(figures_of "$tree")
        taskset -c "$cores" yes >/dev/null &
        busy+=($!)
        taskset -c "$cores" yes >/dev/null &
        busy+=($!)
        loaded=$(figures_of "$tree")
        stop_busy
        read -r qa qc qt <<<"$quiet"
        read -r la lc lt <<<"$loaded"
        echo "run $run, $tree: quiet $qa (in a conversation $qc, a transaction $qt µs);" \
            "two busy processes on cores $cores: $la ($lc, $lt µs)"
        results[$tree]+="$qa $qc $qt $la $lc $lt"$'\n'
    done
done
echo "medians of $runs runs (full write against its bound, target under load 1.5):"
for tree in "${trees[@]}"; do
    column() { grep . <<<"${results[$tree]}" | cut -d' ' -f"$1" | median; }
    echo "  $tree: quiet $(column 1) (in a conversation $(column 2), a transaction" \
        "$(column 3) µs), loaded $(column 4) ($(column 5), $(column 6) µs)"
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
