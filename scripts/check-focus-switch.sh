#!/usr/bin/env bash
# Profiles for applications on real desktops: the program with the emulated keyboard, rules
# for two applications, and the focus moved between their windows by the desktop's own
# tools. After each move the keyboard's active profile is read from the emulator; a burst
# of focus changes must change it once, straight to the last window's profile.
#   X11:   Xvfb + openbox (which keeps _NET_ACTIVE_WINDOW), xmessage windows, xdotool
#   sway:  headless sway (WLR_BACKENDS=headless), foot windows with app ids, swaymsg
# Needs the normal build in build/ (or TESSELIX_FOCUS_BUILD). Any failure ends non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bin="$root/${TESSELIX_FOCUS_BUILD:-build}/bin"
[ -x "$bin/tesselix" ] && [ -x "$bin/tesselixctl" ] || {
    echo "check-focus-switch: build the program first (cmake --build build)" >&2
    exit 1
}

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "${virtual_display_pid:-}" ] && kill "$virtual_display_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

check_name=check-focus-switch
# The user the desktop, its clients and the program run as (sway refuses root).
as_user=()
source scripts/focus-check-common.sh

# ---- X11
echo "== X11: Xvfb, openbox, xmessage windows, xdotool"
new_account x11
source scripts/virtual-display.sh
start_virtual_display
# Its own trap stops only the X server; cleanup stops it too, and sway, and the clients.
trap cleanup EXIT
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for name in alpha beta gamma; do
    "${as_user[@]}" xmessage -name "$name" -title "focus-$name" "$name" >/dev/null 2>&1 &
    pids+=($!)
done
x11_window() { xdotool search --name "^focus-$1\$" 2>/dev/null | head -n 1; }
for name in alpha beta gamma; do
    for _ in $(seq 100); do [ -n "$(x11_window "$name")" ] && break; sleep 0.1; done
    [ -n "$(x11_window "$name")" ] || fail "the window $name never showed"
done
x11_focus() { xdotool windowactivate --sync "$(x11_window "$1")" 2>/dev/null; }
start_program x11-program xcb
sleep 2
check_desktop X11 alternating_burst x11_focus
kill "${pids[@]}" 2>/dev/null || true
pids=()
unset DISPLAY

# ---- sway
echo "== wlroots: headless sway, foot windows, swaymsg"
if [ "$(id -u)" = 0 ]; then
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    # The checkout may lie in a folder that nobody cannot enter (/root): the program's
    # folder goes where it can.
    mkdir "$work/program"
    cp -r "$bin"/{tesselix,tesselixctl,libDevPipe.so,Lang*.ini,Skins,Help} "$work/program"
    bin="$work/program"
fi
new_account sway
printf 'output HEADLESS-1 resolution 1280x1024\nxwayland disable\n' >"$account/sway.conf"
WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as_user[@]}" sway -c "$account/sway.conf" >"$work/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock >/dev/null 2>&1 && break
    sleep 0.1
done
SWAYSOCK=$(ls "$XDG_RUNTIME_DIR"/sway-ipc.*.sock 2>/dev/null | head -n 1) ||
    fail "sway did not start"
WAYLAND_DISPLAY=$(basename "$(ls "$XDG_RUNTIME_DIR"/wayland-? | head -n 1)")
export SWAYSOCK WAYLAND_DISPLAY
for name in alpha beta gamma; do
    "${as_user[@]}" foot --app-id="$name" sleep 600 >/dev/null 2>&1 &
    pids+=($!)
done
for _ in $(seq 100); do
    [ "$("${as_user[@]}" swaymsg -t get_tree | grep -c '"app_id": "\(alpha\|beta\|gamma\)"')" = 3 ] && break
    sleep 0.1
done
sway_focus() { "${as_user[@]}" swaymsg "[app_id=\"$1\"] focus" >/dev/null; }
start_program sway-program offscreen
sleep 2
check_desktop sway alternating_burst sway_focus
echo "focus switch: X11 and sway passed"
