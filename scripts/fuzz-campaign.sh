#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds each, starting from its kept inputs, and prints
# per target the executions, executions per second and coverage (libFuzzer's "cov" and
# "ft") it reached. New inputs go to a scratch folder; a crashing input is kept in
# build-fuzz/ and the script ends with a non-zero exit code.
#   scripts/fuzz-campaign.sh SECONDS [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz-campaign.sh SECONDS [TARGET...]}
shift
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

printf '%-26s %14s %10s %8s %8s\n' target executions exec/s cov ft
failed=0
for target in "${targets[@]}"; do
    scratch=$(mktemp -d)
    if ! build-fuzz/bin/"$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix=build-fuzz/"$target"- "$scratch" "fuzz/corpus/$target" \
        >"$scratch/log" 2>&1; then
        tail -n 40 "$scratch/log"
        failed=1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/log" | tail -n 1)
    last=$(grep -E '^#[0-9]+' "$scratch/log" | tail -n 1 || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    rate=$(( ${runs:-0} / (seconds > 0 ? seconds : 1) ))
    printf '%-26s %14s %10s %8s %8s\n' "$target" "${runs:-?}" "$rate" "${cov:-?}" "${ft:-?}"
    rm -rf "$scratch"
done
exit "$failed"
