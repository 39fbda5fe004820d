#!/usr/bin/env bash
# The long soaks of what users meet, with every kind of fault a flaky keyboard gives but
# unplugging (lost frames, answers later than the link's wait, damaged answers, another
# command's answer, busy and refused), each printing its figures:
#  1. OPERATIONS device commands (10,000 unless given) through the device link against the
#     emulated keyboard failing 10 % of its frames, delays up to 60 ms past the 30 ms wait;
#     the keyboard's whole memory is compared with what was asked after every command;
#  2. CTL_COMMANDS tesselixctl commands (1,000 unless given) of "keys assign", each against
#     a keyboard failing 10 % of its frames, the three key maps compared whole after every
#     one: its key changed and nothing else, and success only when the keyboard holds it;
#  3. two tesselixctl programs at once on one emulated keyboard, PROGRAM_COMMANDS commands
#     each (1,000 unless given), every answer of 5 % of the frames damaged, busy, refused or
#     another command's: after each of its commands a program reads the key map and finds
#     every key it assigned as it left it (the other program never touches them), so an
#     update lost between the two shows at once;
#  4. the main window's Apply with the keyboard unplugged at ROUNDS frames (100 unless given).
# CI (scripts/test-all.sh) runs short versions of 1 to 3 as tests.
#   scripts/soak.sh [OPERATIONS] [ROUNDS] [SEED] [CTL_COMMANDS] [PROGRAM_COMMANDS]
set -euo pipefail
cd "$(dirname "$0")/.."
operations=${1:-10000}
rounds=${2:-100}
seed=${3:-1}
ctl_commands=${4:-1000}
program_commands=${5:-1000}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSELIX_BUILD_BENCH=OFF >/dev/null
cmake --build build --target tesselix_device_tests tesselix_ctl_tests tesselixctl \
    tesselix_gui_tests >/dev/null

echo "== $operations device commands"
TESSELIX_SOAK_OPERATIONS=$operations TESSELIX_SOAK_SEED=$seed \
    build/bin/tesselix_device_tests --gtest_filter='SoakTest.*' --gtest_brief=1

echo "== $ctl_commands tesselixctl commands"
TESSELIX_SOAK_COMMANDS=$ctl_commands TESSELIX_SOAK_SEED=$seed \
    build/bin/tesselix_ctl_tests --gtest_filter='CtlConversationTest.Soak*' --gtest_brief=1

echo "== two programs, $program_commands commands each"
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
ctl=(env -u DEVPIPE_TRACE -u DEVPIPE_EMULATE_FAULTS "XDG_DATA_HOME=$folder/data"
    "XDG_CONFIG_HOME=$folder/config" build/bin/tesselixctl "--emulate=$folder/keyboard.state")
"${ctl[@]}" status >/dev/null

# One program: NAME SEED KEY...; assigns its keys at random and checks them all after
# every command. Prints "NAME: C commands, S succeeded, L lost updates, B busy".
program() {
    local name=$1 random_seed=$2
    shift 2
    local keys=("$@") values=(Z Q X Y W default)
    local -A want=()
    local succeeded=0 lost=0 busy=0 i key value shown line
    RANDOM=$random_seed
    for ((i = 0; i < program_commands; i++)); do
        key=${keys[RANDOM % ${#keys[@]}]}
        value=${values[RANDOM % ${#values[@]}]}
        if DEVPIPE_EMULATE_FAULTS="rate=5,seed=$RANDOM$i,kinds=corrupt+echo+busy+refuse" \
            "${ctl[@]}" keys assign "$key" "$value" >/dev/null 2>"$folder/$name.err"; then
            want[$key]=$value
            succeeded=$((succeeded + 1))
        elif grep -q "busy with another program" "$folder/$name.err"; then
            busy=$((busy + 1))
        else
            unset "want[$key]" # it may or may not hold the new value; learnt again below
        fi
        shown=$("${ctl[@]}" keys show 2>&1) || { echo "$name: keys show failed: $shown"; return 1; }
        for key in "${keys[@]}"; do
            line=$(grep -E "^$key +" <<<"$shown" | head -n 1)
            value=$(sed -E "s/^$key +//" <<<"$line")
            if [ -n "${want[$key]:-}" ] && [ "$value" != "${want[$key]}" ]; then
                lost=$((lost + 1))
                echo "$name: after command $i, $key holds '$value', not '${want[$key]}'"
            fi
            [ "$value" = "$key" ] && value=default
            want[$key]=${want[$key]:-$value}
        done
    done
    echo "$name: $program_commands commands, $succeeded succeeded, $lost lost updates, $busy busy"
    [ "$lost" -eq 0 ]
}

started=$(date +%s)
program first "$seed" A B C D E F >"$folder/first.log" 2>&1 &
first_pid=$!
program second "$((seed + 1))" 1 2 3 4 5 6 >"$folder/second.log" 2>&1 &
second_pid=$!
status=0
wait "$first_pid" || status=1
wait "$second_pid" || status=1
tail -n 5 "$folder/first.log" "$folder/second.log"
echo "two programs: $(($(date +%s) - started)) s"
[ "$status" -eq 0 ] || { echo "an update was lost" >&2; exit 1; }

if [ -n "${DISPLAY:-}" ]; then
    echo "== Apply unplugged at $rounds frames"
    TESSELIX_UNPLUG_ROUNDS=$rounds QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb} \
        build/bin/tesselix_gui_tests \
        --gtest_filter='MainWindowTest.AnUnplugAtAnyFrameOfApply*' --gtest_brief=1
else
    echo "no DISPLAY: the unplug rounds of Apply need an X server" >&2
fi
