#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each over its kept inputs, runs the device
# link and device library tests under ThreadSanitizer, then builds and runs every test
# twice: a normal build and an AddressSanitizer + UndefinedBehaviorSanitizer build. The
# tests include short versions of the soaks of scripts/soak.sh: 300 device commands, 60
# tesselixctl commands under faults, and two tesselixctl programs on one keyboard at once.
# After the normal build, README command 1 runs as on a fresh account, the automatic
# profile switch runs on four desktops (X11, sway, KWin, GNOME Shell), and the real-keyboard
# path runs against the kernel's HID stack in a virtual machine.
# Any failure stops with a non-zero exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/check-layers.sh
bash scripts/install-deps.sh

jobs=$(nproc)
# Most tests wait more than they compute (for the emulated keyboard's answers, for timers,
# for files to reach the disk): twice as many tests as cores keep the cores busy.
test_jobs=$((2 * jobs))
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
# Paths inside the checkout are hashed relative to it, so that another clone of the tree
# (CI's, a second work tree) reuses what this one compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
export QT_QPA_PLATFORM=xcb

# One X server for the steps that need one; every GUI test of ctest starts its own
# (scripts/with-own-display.sh).
source scripts/virtual-display.sh

run_tests() { # build folder, then any further ctest options
    ctest --test-dir "$1" --output-on-failure -j "$test_jobs" "${@:2}"
}

start_virtual_display

echo "== fuzz targets over their kept inputs"
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSELIX_BUILD_FUZZ=ON \
    -DTESSELIX_BUILD_TESTS=OFF -DTESSELIX_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_all
for corpus in fuzz/corpus/*/; do
    target=$(basename "$corpus")
    scratch=$(mktemp -d)
    # New inputs go to the scratch folder; a crashing input is kept in build-fuzz/.
    if ! build-fuzz/bin/"$target" -runs=20000 -max_total_time=30 -seed=1 \
        -artifact_prefix=build-fuzz/"$target"- "$scratch" "$corpus" >"$scratch/log" 2>&1; then
        tail -n 60 "$scratch/log"
        exit 1
    fi
    echo "$target: $(tail -n 1 "$scratch/log")"
    rm -rf "$scratch"
done

echo "== ThreadSanitizer build: the device link and the device library"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSELIX_TSAN=ON \
    -DTESSELIX_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target tesselix_device_tests tesselix_devpipe_tests
for tests in tesselix_device_tests tesselix_devpipe_tests; do
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" build-tsan/bin/"$tests" --gtest_brief=1
done

echo "== normal build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSELIX_BUILD_TESTS=ON \
    -DTESSELIX_BUILD_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
run_tests build

echo "== profiles for applications: X11 under openbox and a headless sway"
bash scripts/check-focus-switch.sh

echo "== profiles for applications: headless KWin and GNOME Shell"
bash scripts/check-focus-desktops.sh

echo "== the window's random test, a short run (scripts/gui-soak.sh STEPS for a long one)"
bash scripts/gui-soak.sh 200 1 2

echo "== a newcomer's first run: README command 1 on a fresh account"
bash scripts/check-first-run.sh

echo "== the real-keyboard path against the kernel: a uhid keyboard in a virtual machine"
bash scripts/check-kernel-hid.sh build

echo "== the Debian package and its checks"
bash scripts/package.sh
bash scripts/check-package.sh

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSELIX_SANITIZE=ON \
    -DTESSELIX_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
# LeakSanitizer's tracer now and then crashes at the exit of a test that passed ("Tracer
# caught signal 11"); a test that fails twice is a real failure. With no session bus, libdbus
# tries to start one by forking inside the threaded test program, and under the sanitizers
# such a child can hang for good on an allocator lock taken at the fork: the time limit ends
# that try, and the test runs again. (Naming no usable bus instead makes the tracer's crash
# several times as frequent.)
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests build-asan \
    --repeat until-pass:2 --timeout 300
echo "== the window's random test under ASan+UBSan, a short run"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    TESSELIX_SOAK_BUILD=build-asan bash scripts/gui-soak.sh 120 3
