#!/usr/bin/env bash
# Profiles for applications under KDE's and GNOME's compositors, each headless on a private
# session bus: the program with the emulated keyboard and rules for two applications, three
# Wayland windows of different app ids (tesselix-focus-client, which also says when its
# window has the focus), and the focus moved between them. After each move the keyboard's
# active profile is read from the emulator; a burst of focus changes must change it once.
#   KDE:   kwin_wayland --virtual; the program loads our KWin script itself; the focus is
#          moved by one-off scripts given to KWin's scripting interface
#   GNOME: gnome-shell --headless; our extension installed for the account and enabled with
#          gnome-extensions; the three applications in the dash, the focus moved with
#          Super+1, 2 and 3 typed through the shell's remote-desktop interface
#          (tesselix-remote-keys)
# Usage: check-focus-desktops.sh [kde] [gnome] (both by default). Needs the normal build in
# build/ (or TESSELIX_FOCUS_BUILD). Any failure ends non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bin="$root/${TESSELIX_FOCUS_BUILD:-build}/bin"
check_name=check-focus-desktops
as_user=()
work=
source scripts/focus-check-common.sh

# ---- inside a desktop's own session bus (the script runs itself under dbus-run-session)
pids=()
stop_started() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
}

client_log() { echo "$work/client-$1.log"; }
# The window that the desktop gave the focus, as its client tells; empty for none.
active_client() {
    local name
    for name in alpha beta gamma; do
        [ "$(tail -n 1 "$(client_log "$name")" 2>/dev/null)" = active ] && { echo "$name"; return; }
    done
    return 0
}
wait_active() { # window name
    for _ in $(seq 500); do
        [ "$(active_client)" = "$1" ] && return 0
        sleep 0.01
    done
    fail "the desktop never gave $1 the focus (it is on '$(active_client)')"
}

gamma_title_fd=
# Three windows; gamma takes new titles through gamma_title_fd.
open_windows() {
    local name
    mkfifo "$work/gamma-title"
    for name in alpha beta gamma; do
        if [ "$name" = gamma ]; then
            QT_QPA_PLATFORM=wayland "$bin/tesselix-focus-client" "$name" \
                <"$work/gamma-title" >"$(client_log "$name")" 2>&1 &
        else
            QT_QPA_PLATFORM=wayland "$bin/tesselix-focus-client" "$name" \
                </dev/null >"$(client_log "$name")" 2>&1 &
        fi
        pids+=($!)
    done
    exec {gamma_title_fd}>"$work/gamma-title"
    for name in alpha beta gamma; do
        for _ in $(seq 500); do grep -q shown "$(client_log "$name")" && break; sleep 0.01; done
        grep -q shown "$(client_log "$name")" || fail "the window $name never showed"
    done
}

wait_bus_name() { # name
    for _ in $(seq 300); do
        dbus-send --session --reply-timeout=2000 --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner string:"$1" 2>/dev/null | grep -q true && return 0
        sleep 0.05
    done
    fail "$1 never came on the session bus"
}

# A rule for a title of gamma's: the desktop must tell when the focused window's title
# changes, and that it is the same window: a profile chosen by hand (over the bus) holds
# through the next title change, until the focus moves.
check_title() { # name, command that moves the focus
    "$2" gamma
    expect_profile 1 "$1: gamma focused again"
    ctl rules add gamma 3 --title "focus-gamma busy*" >/dev/null
    echo "focus-gamma busy" >&"$gamma_title_fd"
    expect_profile 3 "$1: gamma's title changed to one that a rule names"
    ctl --bus profile 1 >/dev/null
    expect_profile 1 "$1: profile 1 chosen over the bus"
    echo "focus-gamma busy again" >&"$gamma_title_fd"
    sleep 1
    [ "$(active_profile)" = 1 ] || fail "$1: a title change ended the profile chosen by hand"
    echo "$1: the profile chosen by hand held through a title change"
    "$2" alpha
    expect_profile 2 "$1: alpha focused after the choice by hand"
}

kwin_scripting() { # method, then its arguments
    dbus-send --session --reply-timeout=2000 --print-reply --dest=org.kde.KWin /Scripting \
        org.kde.kwin.Scripting."$@" >/dev/null
}
kwin_moves=0
# KWin 5 names them clients, KWin 6 windows.
kde_focus() { # window name
    kwin_moves=$((kwin_moves + 1))
    local name="tesselix-check-focus-$kwin_moves" script="$work/focus-$kwin_moves.js"
    cat >"$script" <<EOF
const all = workspace.windowList ? workspace.windowList() : workspace.clientList();
const target = all.find(window => window.resourceClass == "$1");
if (workspace.windowList) { workspace.activeWindow = target; } else { workspace.activeClient = target; }
EOF
    kwin_scripting loadScript string:"$script" string:"$name"
    kwin_scripting start
    wait_active "$1"
    kwin_scripting unloadScript string:"$name"
}

inside_kde() {
    local kwin
    kwin=$(command -v kwin_wayland) || fail "kwin_wayland is not installed (Debian package kwin-wayland)"
    # kwin_wayland carries a file capability (cap_sys_resource); where the container's
    # bounding set lacks it, the kernel refuses to start it. A copy carries none, and must
    # keep the name: KWin's own Qt platform plugin serves no other program name.
    if ! "$kwin" --version >/dev/null 2>&1; then
        mkdir -p "$work/kwin-copy"
        cp "$kwin" "$work/kwin-copy/kwin_wayland"
        kwin="$work/kwin-copy/kwin_wayland"
    fi
    "$kwin" --virtual --socket kde-check --no-lockscreen --no-global-shortcuts \
        --no-kactivities >"$work/kwin.log" 2>&1 &
    pids+=($!)
    wait_bus_name org.kde.KWin
    export WAYLAND_DISPLAY=kde-check XDG_CURRENT_DESKTOP=KDE
    open_windows
    start_program kde-program offscreen
    for _ in $(seq 100); do
        dbus-send --session --reply-timeout=2000 --print-reply --dest=org.kde.KWin /Scripting \
            org.kde.kwin.Scripting.isScriptLoaded string:tesselix-focus 2>/dev/null |
            grep -q true && break
        sleep 0.1
    done
    check_desktop KDE alternating_burst kde_focus
    check_title KDE kde_focus
}

keys_fd=
# Super+1, 2 or 3: the first, second or third application of the dash (alpha, beta, gamma)
# gets the focus, as a person switches with the keyboard.
gnome_focus() { # window name
    local key
    case "$1" in
    alpha) key=2 ;;
    beta) key=3 ;;
    gamma) key=4 ;;
    esac
    # The shell gives the first keys of a new keyboard to the top window, whatever they are.
    for _ in 1 2 3; do
        printf '125 1\n%s 1\n%s 0\n125 0\n' "$key" "$key" >&"$keys_fd"
        for _ in $(seq 200); do [ "$(active_client)" = "$1" ] && return 0; sleep 0.01; done
    done
    wait_active "$1"
}
gnome_extension_state() {
    gdbus call --session --timeout 2 --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.gnome.Shell.Extensions.GetExtensionInfo "$kGnomeExtension" 2>/dev/null |
        sed -n "s/.*'state': <\([0-9]*\).*/\1/p"
}

kGnomeExtension=tesselix-focus@example.tesselix
inside_gnome() {
    command -v gnome-shell >/dev/null || fail "gnome-shell is not installed (Debian package gnome-shell)"
    mkdir -p "$XDG_DATA_HOME/gnome-shell/extensions" "$XDG_DATA_HOME/applications"
    local name
    for name in alpha beta gamma; do
        printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s %s\n' \
            "$name" "$bin/tesselix-focus-client" "$name" >"$XDG_DATA_HOME/applications/$name.desktop"
    done
    gsettings set org.gnome.shell favorite-apps "['alpha.desktop', 'beta.desktop', 'gamma.desktop']"
    cp -r "$root/resources/linux/gnome-shell/$kGnomeExtension" "$XDG_DATA_HOME/gnome-shell/extensions/"
    # The shell gives up without a system bus (it asks logind about the session); a bus
    # of its own, with nobody on it, is enough.
    dbus-daemon --session --nofork --print-address=3 3>"$work/system-bus" >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/system-bus" ] && break; sleep 0.05; done
    DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$work/system-bus")
    export DBUS_SYSTEM_BUS_ADDRESS
    gnome-shell --headless --wayland --no-x11 --wayland-display gnome-check \
        --virtual-monitor 1280x1024 >"$work/gnome-shell.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -n "$(gnome_extension_state)" ] && break; sleep 0.1; done
    [ -n "$(gnome_extension_state)" ] || fail "GNOME Shell did not find the extension"
    gnome-extensions enable "$kGnomeExtension"
    for _ in $(seq 100); do [ "$(gnome_extension_state)" = 1 ] && break; sleep 0.1; done
    [ "$(gnome_extension_state)" = 1 ] || fail "the extension is not running (state $(gnome_extension_state))"
    # A headless shell has no keyboard, and gives no window the focus, until one types.
    mkfifo "$work/keys"
    "$bin/tesselix-remote-keys" <"$work/keys" >"$work/remote-keys.log" 2>&1 &
    pids+=($!)
    exec {keys_fd}>"$work/keys"
    for _ in $(seq 100); do grep -q ready "$work/remote-keys.log" && break; sleep 0.05; done
    grep -q ready "$work/remote-keys.log" || fail "no remote-desktop session on GNOME Shell"
    export WAYLAND_DISPLAY=gnome-check XDG_CURRENT_DESKTOP=GNOME
    open_windows
    start_program gnome-program offscreen
    sleep 2
    check_desktop GNOME alternating_burst gnome_focus
    check_title GNOME gnome_focus
}

if [ "${1:-}" = --inside ]; then
    work=$2
    exec 2>&3 3>&-
    trap stop_started EXIT
    trap 'echo "$check_name: $3: a command failed on line $LINENO" >&2' ERR
    "inside_$3"
    exit 0
fi

# ---- one fresh account and session bus for each desktop
for program in tesselix tesselixctl tesselix-focus-client tesselix-remote-keys; do
    [ -x "$bin/$program" ] || fail "build the program first (cmake --build build): $program is missing"
done
desktops=("$@")
[ ${#desktops[@]} -gt 0 ] || desktops=(kde gnome)
for desktop in "${desktops[@]}"; do
    case "$desktop" in
    kde | gnome) ;;
    *) fail "no desktop $desktop (kde, gnome)" ;;
    esac
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for desktop in "${desktops[@]}"; do
    echo "== $desktop: headless, own session bus"
    new_account "$desktop"
    # The bus daemon hands its environment to the services it starts (the settings
    # service among them): the account comes first.
    # What the services the bus starts print goes to a log, the check's own words to the
    # terminal.
    dbus-run-session -- bash "$0" --inside "$work/$desktop" "$desktop" 3>&2 \
        2>"$work/$desktop-services.log" || fail "$desktop failed (see above)"
done
echo "focus switch: ${desktops[*]} passed"
