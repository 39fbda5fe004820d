#!/usr/bin/env bash
# Runs a command under an X server of its own (scripts/virtual-display.sh), so that
# programs that grab the keyboard or press keys through the server can run side by side.
# The server stops when the command ends; the command's exit code is this script's.
set -uo pipefail
source "$(dirname "$0")/virtual-display.sh"
start_virtual_display
"$@"
