#!/usr/bin/env bash
# Builds what the program needs and runs it. The emulated keyboard keeps its memory in
# $DEVPIPE_EMULATE (default: emulated-keyboard.state in the per-user data folder).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh run
# Only what the program needs to run: the program, the device library, the skin, the
# language files and the help (tests, benchmarks and tools are left for the test command).
# A build folder the test command set up keeps its tests.
if [ ! -f build/CMakeCache.txt ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSELIX_BUILD_TESTS=OFF \
        -DTESSELIX_BUILD_BENCH=OFF >/dev/null
fi
cmake --build build -j "$(nproc)" --target tesselix
export DEVPIPE_EMULATE="${DEVPIPE_EMULATE:-${XDG_DATA_HOME:-$HOME/.local/share}/QD-731/emulated-keyboard.state}"
# Without a display the program runs off screen by itself and says so in one line.
exec build/bin/tesselix "$@"
