#!/usr/bin/env bash
# The model-based random test of the window (tests/gui/main/GuiSoakTest.cpp): STEPS steps of
# real clicks and key presses, questions, unplugs, faults and /Kill against the emulated
# keyboard, for each seed, checking the window against the keyboard's memory after every
# step. A failure prints its seed and steps and exits non-zero.
#
#   scripts/gui-soak.sh STEPS [SEED...]      (seeds 1 2 3 when none are given)
#
# TESSELIX_SOAK_BUILD names the build folder (build; build-asan for the sanitizer build). It
# starts an X server of its own when DISPLAY is not set.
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
if [ -z "${DISPLAY:-}" ]; then
    source scripts/virtual-display.sh
    start_virtual_display
fi

status=0
for seed in "${seeds[@]}"; do
    log=$(mktemp)
    if TESSELIX_SOAK_STEPS="$steps" TESSELIX_SOAK_SEED="$seed" \
        "$tests" --gtest_filter='GuiSoakTest.*' --gtest_brief=1 >"$log" 2>&1 &&
        grep -q '^gui soak: .*nothing found' "$log"; then
        grep '^gui soak: ' "$log"
    else
        grep -v -e XDG_RUNTIME_DIR -e '^qt\.' "$log" | tail -n 120
        echo "gui-soak: seed $seed FAILED (rerun: TESSELIX_SOAK_STEPS=$steps TESSELIX_SOAK_SEED=$seed $tests --gtest_filter='GuiSoakTest.*')" >&2
        status=1
    fi
    rm -f "$log"
done
exit "$status"
