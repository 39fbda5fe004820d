#!/usr/bin/env bash
# Builds the program and runs it. The emulated keyboard keeps its memory in
# $DEVPIPE_EMULATE (default: emulated-keyboard.state in the per-user data folder).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
export DEVPIPE_EMULATE="${DEVPIPE_EMULATE:-${XDG_DATA_HOME:-$HOME/.local/share}/QD-731/emulated-keyboard.state}"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display found: running off screen (QT_QPA_PLATFORM=offscreen)." >&2
    echo "To see the window, run from a desktop session or under xvfb-run -a." >&2
    export QT_QPA_PLATFORM=offscreen
fi
exec build/bin/tesselix "$@"
