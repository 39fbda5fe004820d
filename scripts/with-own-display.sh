#!/usr/bin/env bash
# Runs a command under an X server of its own (scripts/virtual-display.sh), so that
# programs that grab the keyboard or press keys through the server can run side by side.
# The server stops when the command ends; the command's exit code is this script's.
set -uo pipefail
source "$(dirname "$0")/virtual-display.sh"
start_virtual_display
# No session bus of the person's: with none named, libdbus would start one for this X server
# by forking inside the threaded test program (a fork that can hang for good under the
# sanitizers), and with one named the tests would show icons on the person's desktop. Tests
# that need a bus start their own.
export DBUS_SESSION_BUS_ADDRESS="disabled:"
"$@"
