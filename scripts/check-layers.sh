#!/usr/bin/env bash
# Fails when an include points up a layer: core/ uses the standard library only (no Qt, no
# platform/, gui/ or app/), platform/ knows no widgets or program (no gui/, app/), gui/ knows
# no program (no app/), and the tools stay off the widgets and the program.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
check() { # folder, extended regex of forbidden include targets, reason
    local folder=$1 forbidden=$2 reason=$3 hits
    hits=$(grep -rnE --include='*.h' --include='*.cpp' \
        "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($forbidden)" "$folder" || true)
    if [ -n "$hits" ]; then
        echo "layer check: $reason" >&2
        echo "$hits" >&2
        status=1
    fi
}

check core 'Q|qt|platform/|gui/|app/' "core/ includes Qt or a higher layer"
check platform 'gui/|app/|QtWidgets|QWidget|QDialog|QApplication' "platform/ includes widgets or a higher layer"
check gui 'app/' "gui/ includes the program"
check tools 'gui/|app/' "tools/ include the widgets or the program"

[ "$status" -eq 0 ] && echo "layer check: every include points down"
exit "$status"
