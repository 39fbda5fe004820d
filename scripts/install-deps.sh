#!/usr/bin/env bash
# Installs the Debian packages that are missing: "run" what building and running the program
# needs, "all" (the default) also what the tests, benchmarks, fuzzing and packaging need.
# With --list it installs nothing and prints the missing ones, one a line. Only root
# installs: for anyone else it prints the one sudo command that does, and fails.
set -euo pipefail

run_packages=(
    cmake ninja-build ccache g++
    qt6-base-dev libgl-dev libhidapi-dev libudev-dev
    qt6-wayland # the window on a Wayland desktop without X
    fonts-dejavu-core # the skin generator draws its legends in DejaVu Sans
    libtomlplusplus-dev nlohmann-json3-dev # tesselixctl's configuration file and --json
    libxcb1-dev libwayland-dev             # the focused window, for profiles per application
    qt6-translations-l10n # Qt's own texts (question buttons, file dialogs) in the chosen language
)
all_packages=(
    "${run_packages[@]}"
    clang libclang-rt-14-dev clang-format
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-noto-cjk
    libxtst-dev # real key presses through XTEST in the key capture and recording tests
    trayer      # a tray host on the test X server, for the tray icon test
    xdotool     # finds windows and presses keys (XTEST) in the first-run check
    weston      # a headless Wayland compositor, for the window under Wayland
    dbus-daemon # a private session bus, for the StatusNotifierItem notification icon
    openbox x11-utils sway foot # desktops and windows for the automatic profile switch test
    kwin-wayland gnome-shell libglib2.0-bin dbus-bin # the same under KDE's and GNOME's compositors
    dpkg-dev file lintian desktop-file-utils appstream librsvg2-bin # the package and its checks
    # the real-keyboard path against the kernel, in a virtual machine (check-kernel-hid.sh)
    qemu-system-x86 linux-image-amd64 busybox-static udev util-linux cpio
)

list_only=false
if [ "${1:-}" = --list ]; then
    list_only=true
    shift
fi
set_name=${1:-all}
case "$set_name" in
run) packages=("${run_packages[@]}") ;;
all) packages=("${all_packages[@]}") ;;
*)
    echo "usage: $0 [--list] [run|all]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if $list_only; then
    if [ ${#missing[@]} -eq 0 ]; then
        echo "install-deps.sh: nothing is missing for \"$set_name\"" >&2
    else
        printf '%s\n' "${missing[@]}"
    fi
    exit 0
fi
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps.sh: missing Debian packages: ${missing[*]}" >&2
    echo "Only root can install them. Run this, then the command again:" >&2
    echo "    sudo bash $(realpath "$0") $set_name" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
