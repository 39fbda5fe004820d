#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need, if missing.
set -euo pipefail

packages=(
    cmake ninja-build ccache g++ clang libclang-rt-14-dev clang-format
    qt6-base-dev libgl-dev libhidapi-dev libudev-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libtomlplusplus-dev nlohmann-json3-dev # tesselixctl's configuration file and --json
    xvfb xauth fonts-dejavu-core fonts-noto-cjk
    libxtst-dev # real key presses through XTEST in the key capture and recording tests
    trayer # a tray host on the test X server, for the tray icon test
)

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
