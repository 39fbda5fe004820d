#!/usr/bin/env bash
# The model-based random test of the window (tests/gui/main/GuiSoakTest.cpp): STEPS steps of
# real clicks and key presses, questions, unplugs, faults and /Kill against the emulated
# keyboard, for each seed, checking the window against the keyboard's memory after every
# step. A failure prints its seed and steps and exits non-zero.
#
#   scripts/gui-soak.sh STEPS [SEED...]      (seeds 1 2 3 when none are given)
#
# TESSELIX_SOAK_BUILD names the build folder (build; build-asan for the sanitizer build). Each
# seed runs under an X server of its own (scripts/with-own-display.sh), as many at once as
# there are cores.
set -euo pipefail
cd "$(dirname "$0")/.."
steps=${1:?usage: scripts/gui-soak.sh STEPS [SEED...]}
shift
seeds=("$@")
[ ${#seeds[@]} -gt 0 ] || seeds=(1 2 3)
build=${TESSELIX_SOAK_BUILD:-build}
tests="$build/bin/tesselix_gui_tests"
[ -x "$tests" ] || { echo "gui-soak: $tests is not built" >&2; exit 1; }

export QT_QPA_PLATFORM=xcb

# Each run's log is judged when it ends: the run passes when the test passed and found nothing.
judge() { # seed, pid, log
    if wait "$2" && grep -q '^gui soak: .*nothing found' "$3"; then
        grep '^gui soak: ' "$3"
    else
        grep -v -e XDG_RUNTIME_DIR -e '^qt\.' "$3" | tail -n 120
        echo "gui-soak: seed $1 FAILED (rerun: TESSELIX_SOAK_STEPS=$steps TESSELIX_SOAK_SEED=$1 scripts/with-own-display.sh $tests --gtest_filter='GuiSoakTest.*')" >&2
        status=1
    fi
    rm -f "$3"
}

status=0
at_once=$(nproc)
running_seeds=() running_pids=() running_logs=()
trap 'kill "${running_pids[@]}" 2>/dev/null || true' EXIT
for seed in "${seeds[@]}"; do
    if [ ${#running_pids[@]} -ge "$at_once" ]; then
        judge "${running_seeds[0]}" "${running_pids[0]}" "${running_logs[0]}"
        running_seeds=("${running_seeds[@]:1}") running_pids=("${running_pids[@]:1}")
        running_logs=("${running_logs[@]:1}")
    fi
    log=$(mktemp)
    TESSELIX_SOAK_STEPS="$steps" TESSELIX_SOAK_SEED="$seed" scripts/with-own-display.sh \
        "$tests" --gtest_filter='GuiSoakTest.*' --gtest_brief=1 >"$log" 2>&1 &
    running_seeds+=("$seed") running_pids+=($!) running_logs+=("$log")
done
for i in "${!running_pids[@]}"; do
    judge "${running_seeds[$i]}" "${running_pids[$i]}" "${running_logs[$i]}"
done
running_pids=()
exit "$status"
