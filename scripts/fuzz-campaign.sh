#!/usr/bin/env bash
# Runs every fuzz target for at most SECONDS seconds each, starting from its kept inputs,
# and prints per target the executions, executions per second and coverage (libFuzzer's
# "cov" and "ft") it reached. New inputs go to a scratch folder; a crashing input is kept in
# build-fuzz/ and the script ends with a non-zero exit code.
#   scripts/fuzz-campaign.sh SECONDS [TARGET...]
# FUZZ_RUNS=N stops each target after N executions (so that a campaign of 10^7 runs per
# target ends as soon as each has them); FUZZ_JOBS=N runs N targets side by side (default:
# one per processor, as each target runs on one).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz-campaign.sh SECONDS [TARGET...]}
shift
runs=${FUZZ_RUNS:--1}
# One run of any target allocates far less than 8 MB, so this quarantine still holds all a
# run freed (a use after free within a run is caught) while the default 256 MB makes every
# allocation touch fresh pages: 1.2 to 1.7 times the runs a second.
# Allocation and free stacks are cut to four frames: unwinding thirty on every allocation
# took a quarter of the runs of the targets that allocate most. A finding's own stack stays
# whole, and its kept input replays with full stacks.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=8:malloc_context_size=4}
# The longest input each target is given, where libFuzzer's own limit (the longest kept
# input, at least 4096 bytes) only makes runs slower: the decoders' limits on large inputs
# are the unit tests' to check, and every path of these readers shows at this length.
declare -A max_len=(
    [fuzz_emulator_frames]=1024     # sixteen control frames
    [fuzz_ini_file]=1024
    [fuzz_key_map]=756              # the default and the read key map; the rest goes unread
    [fuzz_macro_area]=2048
    [fuzz_macro_text]=1024          # every parsed macro is a record of 16.5 KB
    [fuzz_skin_layout]=2048
    [fuzz_user_lighting_file]=2048
)
jobs=${FUZZ_JOBS:-$(nproc)}
if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for corpus in fuzz/corpus/*/; do
        targets+=("$(basename "$corpus")")
    done
fi

CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSELIX_BUILD_FUZZ=ON -DTESSELIX_BUILD_TESTS=OFF -DTESSELIX_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --target "${targets[@]}" >/dev/null

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
run_target() { # target
    local scratch
    scratch=$(mktemp -d)
    local started=$SECONDS
    local limit=()
    if [ -n "${max_len[$1]:-}" ]; then
        limit=(-max_len="${max_len[$1]}")
    fi
    if build-fuzz/bin/"$1" -max_total_time="$seconds" -runs="$runs" "${limit[@]}" -print_final_stats=1 \
        -artifact_prefix=build-fuzz/"$1"- "$scratch" "fuzz/corpus/$1" >"$logs/$1.log" 2>&1; then
        echo 0 >"$logs/$1.rc"
    else
        echo 1 >"$logs/$1.rc"
    fi
    echo $((SECONDS - started)) >"$logs/$1.seconds"
    rm -rf "$scratch"
}
for target in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n || true
    done
    run_target "$target" &
done
wait

printf '%-26s %14s %10s %8s %8s\n' target executions exec/s cov ft
failed=0
for target in "${targets[@]}"; do
    log="$logs/$target.log"
    if [ "$(cat "$logs/$target.rc")" != 0 ]; then
        tail -n 40 "$log"
        failed=1
    fi
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    took=$(cat "$logs/$target.seconds")
    rate=$(( ${executed:-0} / (took > 0 ? took : 1) ))
    printf '%-26s %14s %10s %8s %8s\n' "$target" "${executed:-?}" "$rate" "${cov:-?}" "${ft:-?}"
done
exit "$failed"
