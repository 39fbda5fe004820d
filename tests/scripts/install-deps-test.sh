#!/usr/bin/env bash
# scripts/install-deps.sh against stand-ins for id, dpkg-query and apt-get: what it lists,
# that it installs only as root, and the sudo command it gives anyone else.
set -euo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/install-deps.sh"
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT

# $FAKE_UID is the user; the packages in $FAKE_MISSING are not installed; apt-get writes
# each call to apt.log.
cat >"$stubs/id" <<'STUB'
#!/bin/sh
[ "$1" = -u ] && echo "$FAKE_UID"
STUB
cat >"$stubs/dpkg-query" <<'STUB'
#!/bin/sh
for asked; do :; done
for package in $FAKE_MISSING; do
    [ "$package" = "$asked" ] && exit 1
done
printf 'install ok installed'
STUB
cat >"$stubs/apt-get" <<STUB
#!/bin/sh
echo "\$*" >>"$stubs/apt.log"
STUB
chmod +x "$stubs"/*

failures=0
# name, uid, missing packages, expected exit code, expected stdout, expected stderr (a
# fixed string it must hold, or empty for none), expected apt-get calls; then the arguments.
check() {
    local name=$1 uid=$2 missing=$3 code=$4 out=$5 err=$6 apt=$7
    shift 7
    rm -f "$stubs/apt.log"
    local got_code=0
    FAKE_UID=$uid FAKE_MISSING=$missing PATH="$stubs:$PATH" \
        bash "$script" "$@" >"$stubs/out" 2>"$stubs/err" || got_code=$?
    local got_apt=
    [ -f "$stubs/apt.log" ] && got_apt=$(cat "$stubs/apt.log")
    local problem=
    [ "$got_code" = "$code" ] || problem+=" exit code $got_code, not $code;"
    [ "$(cat "$stubs/out")" = "$out" ] || problem+=" stdout '$(cat "$stubs/out")', not '$out';"
    if [ -z "$err" ]; then
        [ ! -s "$stubs/err" ] || problem+=" stderr '$(cat "$stubs/err")', not empty;"
    else
        grep -qF -- "$err" "$stubs/err" || problem+=" stderr '$(cat "$stubs/err")' lacks '$err';"
    fi
    [ "$got_apt" = "$apt" ] || problem+=" apt-get '$got_apt', not '$apt';"
    if [ -n "$problem" ]; then
        echo "FAILED $name:$problem" >&2
        failures=$((failures + 1))
    fi
}

installed="update -qq
install -y -qq --no-install-recommends cmake g++"
check "root installs what is missing" 0 "cmake g++" 0 "Installing: cmake g++" "" "$installed" run
check "root with nothing missing" 0 "" 0 "" "" "" run
check "a user is given the sudo command" 1000 "cmake libgtest-dev" 1 "" \
    "    sudo bash $script all" "" all
check "a user is told what is missing" 1000 "cmake libgtest-dev" 1 "" \
    "missing Debian packages: cmake libgtest-dev" "" all
check "a user with nothing missing" 1000 "libgtest-dev" 0 "" "" "" run
check "the list of a set" 1000 "cmake xvfb" 0 "cmake" "" "" --list run
check "the list of everything" 0 "cmake xvfb" 0 "cmake
xvfb" "" "" --list
check "an empty list says so" 1000 "" 0 "" "nothing is missing" "" --list all
check "an unknown set" 0 "" 2 "" "usage:" "" everything

[ "$failures" -eq 0 ] || exit 1
echo "install-deps.sh: all cases pass"
