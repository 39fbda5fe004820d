#!/usr/bin/env bash
# Builds the program and runs it. The emulated keyboard keeps its memory in
# $DEVPIPE_EMULATE (default: emulated-keyboard.state in the per-user data folder).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
export DEVPIPE_EMULATE="${DEVPIPE_EMULATE:-${XDG_DATA_HOME:-$HOME/.local/share}/QD-731/emulated-keyboard.state}"
exec build/bin/tesselix "$@"
