#!/usr/bin/env bash
# Installs the Debian packages that are missing: "run" what building and running the program
# needs, "all" (the default) also what the tests, benchmarks, fuzzing and packaging need.
set -euo pipefail

run_packages=(
    cmake ninja-build ccache g++
    qt6-base-dev libgl-dev libhidapi-dev libudev-dev
    qt6-wayland # the window on a Wayland desktop without X
    fonts-dejavu-core # the skin generator draws its legends in DejaVu Sans
    libtomlplusplus-dev nlohmann-json3-dev # tesselixctl's configuration file and --json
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
    dpkg-dev file lintian desktop-file-utils appstream librsvg2-bin # the package and its checks
)

case "${1:-all}" in
run) packages=("${run_packages[@]}") ;;
all) packages=("${all_packages[@]}") ;;
*)
    echo "usage: $0 [run|all]" >&2
    exit 2
    ;;
esac

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
