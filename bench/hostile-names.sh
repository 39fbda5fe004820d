#!/usr/bin/env bash
# Hostile-size input: `tesselixctl apply --dry-run` of a configuration file at the size
# limit (1 MiB) that names as many unknown keys under one profile as fit, each of which
# the tool looks up among the labels, the short names and the key names of the language.
# Prints the CPU time of the whole run; the lookups are meant to take linear time, well
# under a second. Run by hand (not in CI):
#   bash bench/hostile-names.sh           (BUILD_DIR=... to use another build tree)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target tesselixctl DevPipe >/dev/null
ctl="$PWD/$build/bin/tesselixctl"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
mkdir -p "$HOME"

# Lines of u0="a", u1="a" ... up to 1 MiB.
awk 'BEGIN {
    print "[profile.1.keys]"; size = 17
    for (n = 0; ; n++) {
        line = sprintf("u%d=\"a\"", n)
        if (size + length(line) + 1 > 1048576) break
        print line; size += length(line) + 1
    }
    printf "%d names\n", n > "/dev/stderr"
}' >"$work/hostile.toml"

# The run fails (every name is unknown); what counts is how long it takes to say so.
TIMEFORMAT="dry run of $(stat -c %s "$work/hostile.toml") bytes: %R s wall, %U s user, %S s system"
time { "$ctl" --emulate="$work/keyboard.state" apply "$work/hostile.toml" --dry-run \
    >/dev/null 2>"$work/errors.txt" || true; }
tail -n 1 "$work/errors.txt"
