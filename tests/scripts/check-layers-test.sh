#!/usr/bin/env bash
# scripts/check-layers.sh on a copy of the tree's sources: the copy passes as it is, and
# each planted include that points the wrong way is named by file and line and fails it.
set -euo pipefail
source_tree="$(cd "$(dirname "$0")/../.." && pwd)"
check="$source_tree/scripts/check-layers.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

# Sources and headers only, without build folders.
(cd "$source_tree" && find . -name '.*' ! -name . -prune -o -type d -exec test -e '{}/CMakeCache.txt' \; -prune \
    -o -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -print0 |
    xargs -0 cp --parents -t "$tree")

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! out=$(bash "$check" "$tree" 2>&1); then
    fail "the unchanged tree is refused:"$'\n'"$out"
fi

# file, line to append; the expected report is "file:N: #include ...: reason" where N is the
# new line.
plants=(
    'core/keys/KeyNames.cpp|#include "devpipe/emulator/KeyboardEmulator.h"'
    'devpipe/Trace.cpp|#include <QString>'
    'devpipe/Service.cpp|#include "gui/widgets/Dialogs.h"'
    'tools/ctl/Session.cpp|#include "platform/UserPaths.h"'
    'gui/widgets/Dialogs.cpp|#include "gui/main/TesselixDlg.h"'
    'app/main.cpp|#include "../gui/widgets/Dialogs.h"'
    'platform/Shell.cpp|#include <QMessageBox>'
    'gui/profiles/ProfileListModel.cpp|#include "gui/main/ProfileBar.h"'
    'gui/composite/KeyCapture.cpp|#include "gui/main/TesselixDlg.h"'
    'core/text/Text.cpp|#include <gui/widgets/Dialogs.h>'
    'devpipe/OpenProblems.cpp|#include "core/keys/KeyNames.h"'
    'bench/TrayFloor.cpp|  #  include "app/TesselixApp.h"'
    'core/base/Locks.cpp|#include "core/../platform/Shell.h"'
)
expected=()
for plant in "${plants[@]}"; do
    file=${plant%%|*} line=${plant#*|}
    cp "$tree/$file" "$tree/$file.kept"
    echo "$line" >>"$tree/$file"
    # The report spells every include "#include <target>" however it was spaced.
    report="$file:$(wc -l <"$tree/$file"): $(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*/#include /' <<<"$line"):"
    expected+=("$report")
    if out=$(bash "$check" "$tree" 2>&1); then
        fail "$file: $line passed"
    elif ! grep -qF -- "$report" <<<"$out"; then
        fail "$file: $line not named as $report:"$'\n'"$out"
    fi
    mv "$tree/$file.kept" "$tree/$file"
done

# All at once: every one is named, not only the first.
for plant in "${plants[@]}"; do
    echo "${plant#*|}" >>"$tree/${plant%%|*}"
done
status=0
out=$(bash "$check" "$tree" 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "exit code $status with every plant"
for report in "${expected[@]}"; do
    grep -qF -- "$report" <<<"$out" || fail "with every plant, $report is not named"
done

# A build folder's generated sources are no part of the tree.
mkdir "$tree/build-check"
touch "$tree/build-check/CMakeCache.txt"
echo '#include "gui/main/TesselixDlg.h"' >"$tree/build-check/Generated.cpp"
for plant in "${plants[@]}"; do
    file=${plant%%|*}
    sed -i '$d' "$tree/$file"
done
if ! out=$(bash "$check" "$tree" 2>&1); then
    fail "a build folder is checked:"$'\n'"$out"
fi

# A source in a folder that no rule covers.
mkdir "$tree/extras"
echo '#include <vector>' >"$tree/extras/Loose.cpp"
if out=$(bash "$check" "$tree" 2>&1) || ! grep -qF 'extras/Loose.cpp: in no layer' <<<"$out"; then
    fail "a source outside every layer is not refused:"$'\n'"$out"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "check-layers: every planted include refused"
