#!/usr/bin/env bash
# The long soak of the device link: OPERATIONS commands (10,000 unless given) against the
# emulated keyboard failing 10 % of its frames at random, then the main window's Apply with
# the keyboard unplugged at ROUNDS frames (100 unless given). Prints the soak's figures.
# Delayed answers come at most TESSELIX_SOAK_DELAY_MS late (25, within the link's 30 ms
# wait); a larger value also lets answers come after the wait.
#   scripts/soak.sh [OPERATIONS] [ROUNDS] [SEED]
set -euo pipefail
cd "$(dirname "$0")/.."
operations=${1:-10000}
rounds=${2:-100}
seed=${3:-1}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSELIX_BUILD_BENCH=OFF >/dev/null
cmake --build build --target tesselix_device_tests tesselix_gui_tests >/dev/null

TESSELIX_SOAK_OPERATIONS=$operations TESSELIX_SOAK_SEED=$seed \
    build/bin/tesselix_device_tests --gtest_filter='SoakTest.*' --gtest_brief=1
if [ -n "${DISPLAY:-}" ]; then
    TESSELIX_UNPLUG_ROUNDS=$rounds QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb} \
        build/bin/tesselix_gui_tests \
        --gtest_filter='MainWindowTest.AnUnplugAtAnyFrameOfApply*' --gtest_brief=1
else
    echo "no DISPLAY: the unplug rounds of Apply need an X server" >&2
fi
