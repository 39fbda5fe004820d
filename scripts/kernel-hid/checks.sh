#!/bin/sh
# The checks inside the virtual machine of scripts/check-kernel-hid.sh, run by its init
# (busybox sh, as root): the real device library's hidapi backend against the uhid keyboard,
# through the kernel's hidraw nodes and udev. Each check is one function check_NAME that
# returns non-zero with a line on stderr when it fails; CHECKS lists them in order (later
# ones build on the access rule installed by an earlier one). To add one: write the function
# and add its name to CHECKS.

CHECKS="refused_before_rule rule_tags_allowed_nodes granted_after_rule status keys_assign
macros_import lighting_set backup_restore export_apply nodes_opened count_changes_while_waiting
cut_write_fails_cleanly two_programs_one_conversation lock_follows_the_keyboard
window_follows_the_keyboard
mixed_control_node_refused"

KBD=/run/kbd
TESTER_HOME=/home/tester
RULE=/root/70-tesselix.rules # as cmake --install wrote it
CTL=/usr/local/bin/tesselixctl

fail() {
    echo "$*" >&2
    return 1
}

# One command to the uhid keyboard; prints its answer, fails unless it is "ok ...".
kbd() {
    echo "$*" >"$KBD/in"
    read -r answer <"$KBD/out"
    echo "$answer"
    case "$answer" in ok*) return 0 ;; *) return 1 ;; esac
}

ctl() {
    HOME=/root timeout 60 "$CTL" "$@"
}

as_tester() {
    su -s /bin/sh tester -c "HOME=$TESTER_HOME timeout 60 $CTL $*"
}

settle() {
    udevadm settle --timeout=20
}

# The hidraw node of the uhid keyboard's interface N (0 boot keyboard, 1 control, 2
# consumer and LED), by the physical location the keyboard gave it.
node_of() {
    for node in /sys/class/hidraw/hidraw*; do
        if grep -q "^HID_PHYS=$1/input$2\$" "$node/device/uevent" 2>/dev/null; then
            echo "/dev/$(basename "$node")"
            return 0
        fi
    done
    return 1
}

# Waits until the keyboard's three nodes are there and udev is done with them.
wait_for_keyboard() {
    for _ in $(seq 100); do
        if node_of tesselix-uhid-keyboard 1 >/dev/null && node_of tesselix-uhid-keyboard 0 >/dev/null &&
            node_of tesselix-uhid-keyboard 2 >/dev/null; then
            settle
            return 0
        fi
        sleep 0.1
    done
    fail "the uhid keyboard's nodes did not appear"
}

# The keyboard's memory as `tesselixctl export` writes it, read from the uhid keyboard's
# state file by the emulator, not through the kernel.
memory_export() {
    kbd save >/dev/null || return 1
    cp "$KBD/state" /tmp/memory.state
    HOME=/root "$CTL" --emulate=/tmp/memory.state export "$1" >/dev/null
}

# What the kernel path reads and what the memory holds are the same file.
same_as_memory() {
    ctl export /tmp/through-kernel.toml >/dev/null || fail "export through the kernel failed" || return 1
    memory_export /tmp/memory.toml || fail "the memory could not be exported" || return 1
    cmp -s /tmp/through-kernel.toml /tmp/memory.toml ||
        { diff /tmp/memory.toml /tmp/through-kernel.toml >&2; fail "the kernel path and the memory differ"; }
}

check_refused_before_rule() {
    out=$(as_tester status 2>&1)
    code=$?
    control=$(node_of tesselix-uhid-keyboard 1)
    [ "$code" = 3 ] || fail "exit $code, not 3: $out; as $(su -s /bin/sh tester -c id); $(ls -l /dev/hidraw*)" || return 1
    echo "$out" | grep -q "$control" || fail "the refused node $control is not named: $out" || return 1
    echo "$out" | grep -q "70-tesselix.rules" || fail "the fix is not named: $out"
}

check_rule_tags_allowed_nodes() {
    cp "$RULE" /etc/udev/rules.d/
    udevadm control --reload
    udevadm trigger --subsystem-match=hidraw --action=add
    settle
    for interface in 0 1 2; do
        node=$(node_of tesselix-uhid-keyboard $interface)
        tags=$(udevadm info -q property -n "$node" | grep '^TAGS=')
        case "$interface:$tags" in
        0:*:uaccess:*) fail "the boot keyboard node $node got the access tag" || return 1 ;;
        0:*) ;;
        *:*:uaccess:*) ;;
        *) fail "node $node of interface $interface has no access tag ($tags)" || return 1 ;;
        esac
    done
}

check_granted_after_rule() {
    out=$(as_tester status 2>&1) || fail "refused after the rule: $out" || return 1
    echo "$out" | grep -q "^keyboards: 1" || fail "no keyboard in: $out"
}

check_status() {
    out=$(ctl status 2>&1) || fail "status failed: $out" || return 1
    echo "$out" | grep -q "^device: hid" || fail "not the hidapi backend: $out" || return 1
    echo "$out" | grep -q "^active profile: 1" || fail "no active profile: $out"
}

check_keys_assign() {
    ctl keys assign "Caps Lock" lctrl >/dev/null || fail "keys assign failed" || return 1
    memory_export /tmp/memory.toml || return 1
    grep -q '^"Caps Lock" = "Ctrl"$' /tmp/memory.toml || fail "Caps Lock is not Ctrl in the memory" || return 1
    same_as_memory
}

check_macros_import() {
    cat >/tmp/macros.txt <<'EOF'
# Tesselix macros; the format is described by: tesselixctl macros --help

macro 1 "Select line"
  cycles 1
  press Home
  wait 30
  release Home
  press Shift
  press End
  release End
  release Shift
end
EOF
    ctl macros import /tmp/macros.txt >/dev/null || fail "macros import failed" || return 1
    kbd save >/dev/null && cp "$KBD/state" /tmp/memory.state
    HOME=/root "$CTL" --emulate=/tmp/memory.state macros export /tmp/macros-memory.txt >/dev/null
    cmp -s /tmp/macros.txt /tmp/macros-memory.txt ||
        { diff /tmp/macros.txt /tmp/macros-memory.txt >&2; fail "the memory holds other macros"; } || return 1
    same_as_memory
}

check_lighting_set() {
    ctl lighting set --effect Breathing --color 00ff80 --brightness 3 >/dev/null ||
        fail "lighting set failed" || return 1
    memory_export /tmp/memory.toml || return 1
    grep -q '^colour = "#00FF80"$' /tmp/memory.toml && grep -q '^effect-name = "Breathing"$' /tmp/memory.toml ||
        fail "the memory holds another lighting" || return 1
    same_as_memory
}

check_backup_restore() {
    ctl backup /tmp/keyboard.tpx >/dev/null || fail "backup failed" || return 1
    memory_export /tmp/before.toml || return 1
    ctl keys assign "Caps Lock" disable >/dev/null || fail "keys assign failed" || return 1
    ctl restore /tmp/keyboard.tpx >/dev/null || fail "restore failed" || return 1
    memory_export /tmp/after.toml || return 1
    cmp -s /tmp/before.toml /tmp/after.toml ||
        { diff /tmp/before.toml /tmp/after.toml >&2; fail "restore did not bring the backup back"; }
}

check_export_apply() {
    ctl export /tmp/keyboard.toml >/dev/null || fail "export failed" || return 1
    ctl keys assign Esc disable >/dev/null && ctl lighting set --brightness 1 >/dev/null ||
        fail "changing the keyboard failed" || return 1
    ctl apply /tmp/keyboard.toml >/dev/null || fail "apply failed" || return 1
    memory_export /tmp/memory.toml || return 1
    cmp -s /tmp/keyboard.toml /tmp/memory.toml ||
        { diff /tmp/keyboard.toml /tmp/memory.toml >&2; fail "the memory is not the applied file"; }
}

# The hidraw nodes that running processes of this program hold open, sorted, on one line.
nodes_held_by() {
    for process in /proc/[0-9]*; do
        case "$(readlink "$process/exe")" in
        */"$1") for fd in "$process"/fd/*; do readlink "$fd"; done ;;
        esac
    done 2>/dev/null | grep '^/dev/hidraw' | sort -u | tr '\n' ' '
}

# The nodes a running tesselixctl holds open, looked at until it ends: never the boot
# keyboard's, and both the control node and the consumer and LED node.
check_nodes_opened() {
    kbd latency 30000 >/dev/null || return 1
    ctl backup /tmp/slow.tpx >/dev/null 2>&1 &
    program=$!
    seen=
    while kill -0 "$program" 2>/dev/null; do
        seen="$seen $(nodes_held_by tesselixctl)"
        sleep 0.1
    done
    wait "$program"
    code=$?
    kbd latency 0 >/dev/null
    [ "$code" = 0 ] || fail "backup failed" || return 1
    seen=$(echo $seen | tr ' ' '\n' | sort -u | tr '\n' ' ')
    expected=$(printf '%s\n' "$(node_of tesselix-uhid-keyboard 1)" "$(node_of tesselix-uhid-keyboard 2)" | sort | tr '\n' ' ')
    [ "$seen" = "$expected" ] ||
        fail "tesselixctl held '$seen', not the control and notice nodes '$expected' (boot: $(node_of tesselix-uhid-keyboard 0))"
}

# The library hears the keyboard leave while a command runs, and a command after the plug
# finds it again: the unplug is in the trace of a restore it cut.
check_count_changes_while_waiting() {
    kbd unplug >/dev/null || return 1
    settle
    out=$(ctl status 2>&1)
    [ $? = 3 ] || fail "status without the keyboard did not exit 3: $out" || return 1
    kbd plug >/dev/null || return 1
    wait_for_keyboard || return 1
    ctl status >/dev/null 2>&1 || fail "status after the plug failed" || return 1
    # Slow answers make the restore take seconds: the unplug comes in the middle of it.
    kbd latency 100000 >/dev/null || return 1
    rm -f /tmp/waiting.trace
    ctl --trace /tmp/waiting.trace restore /tmp/keyboard.tpx >/dev/null 2>/tmp/waiting.err &
    program=$!
    while :; do
        sent=$(grep -c 'control out' /tmp/waiting.trace 2>/dev/null)
        [ "${sent:-0}" -ge 3 ] && break
        kill -0 "$program" 2>/dev/null || break
        sleep 0.05
    done
    kbd unplug >/dev/null
    wait "$program"
    code=$?
    kbd latency 0 >/dev/null
    kbd plug >/dev/null
    wait_for_keyboard || return 1
    [ "$code" != 0 ] || fail "a restore across an unplug succeeded" || return 1
    # The library hears the unplug either as the count going to 0 or as the frame in flight
    # failing at once (the node goes away); either way the command names the disconnection.
    grep -q "keyboards attached: 0" /tmp/waiting.trace || grep -q "disconnected" /tmp/waiting.err ||
        { tail -n 5 /tmp/waiting.trace /tmp/waiting.err >&2; fail "the library did not hear the unplug"; } ||
        return 1
    out=$(ctl status 2>&1) || fail "status after the plug failed: $out"
}

# A write cut by an unplug in the middle of a restore's writes fails with a non-zero exit
# that says the keyboard is partly written; what it left reads as valid, and finish
# completes it.
check_cut_write_fails_cleanly() {
    # A restore over a keyboard that differs from the file writes; its frames, counted
    # once, give a cut in the middle of its writes (WriteKeyMap 08, WriteMacroArea 0a).
    ctl keys assign F3 c >/dev/null || return 1
    rm -f /tmp/whole.trace
    ctl --trace /tmp/whole.trace restore /tmp/keyboard.tpx >/dev/null || fail "restore failed" || return 1
    memory_export /tmp/restored.toml || return 1
    writes=$(grep "control out" /tmp/whole.trace | awk '$7 == "08" || $7 == "0a" { print NR }')
    count=$(echo "$writes" | grep -c .)
    [ "$count" -gt 2 ] || fail "the restore wrote $count frames" || return 1
    cut=$(echo "$writes" | sed -n "$((count / 2))p")
    ctl keys assign F3 c >/dev/null || return 1
    kbd unplug-after $((cut - 1)) >/dev/null || return 1
    out=$(ctl --trace /tmp/cut.trace restore /tmp/keyboard.tpx 2>&1)
    code=$?
    kbd plug >/dev/null
    wait_for_keyboard || return 1
    [ "$code" != 0 ] || fail "a write cut by an unplug succeeded" || return 1
    echo "$out" | grep -q "keyboard partly written" ||
        fail "the failure does not say the keyboard is partly written: $out" || return 1
    echo "$out" | grep -q "disconnected" || fail "the failure is not named: $out" || return 1
    # What the cut left reads as valid, and every command says the write is unfinished.
    out=$(ctl macros list 2>&1) || fail "the macros do not read after the cut: $out" || return 1
    echo "$out" | grep -q "did not finish" || fail "the unfinished write is not said: $out" ||
        return 1
    ctl keys show >/dev/null 2>&1 || fail "the keys do not read after the cut" || return 1
    out=$(ctl finish 2>&1) || fail "finish failed: $out" || return 1
    memory_export /tmp/finished.toml || return 1
    cmp -s /tmp/restored.toml /tmp/finished.toml ||
        fail "finishing did not give what the restore gives: $(diff /tmp/restored.toml /tmp/finished.toml | head -n 5)"
}

# Two programs change the keyboard at once, each a read-modify-write of a key map: with one
# conversation at a time neither change is lost.
check_two_programs_one_conversation() {
    kbd latency 20000 >/dev/null || return 1
    ctl keys assign F1 a >/tmp/first.log 2>&1 &
    first=$!
    ctl keys assign F2 b >/tmp/second.log 2>&1
    second=$?
    wait "$first"
    first=$?
    kbd latency 0 >/dev/null
    [ "$first" = 0 ] && [ "$second" = 0 ] ||
        fail "exits $first and $second: $(cat /tmp/first.log /tmp/second.log)" || return 1
    memory_export /tmp/memory.toml || return 1
    grep -q '^F1 = "A"$' /tmp/memory.toml && grep -q '^F2 = "B"$' /tmp/memory.toml ||
        fail "a change was lost: $(grep '^F[12] = ' /tmp/memory.toml)"
}

# Two programs share one lock across a plug onto other nodes: a holder of the lock file
# taken before the plug still keeps tesselixctl out after it.
check_lock_follows_the_keyboard() {
    ctl status >/dev/null || return 1
    before=$(ls /tmp/tesselix-0/ | grep '^tesselix-keyboard-')
    control_before=$(node_of tesselix-uhid-keyboard 1)
    # Without a fork: killing the holder lets the lock go.
    flock --no-fork -x "/tmp/tesselix-0/$before" sleep 60 &
    holder=$!
    sleep 0.5
    kbd unplug >/dev/null && settle && kbd plug >/dev/null || return 1
    wait_for_keyboard || return 1
    control_after=$(node_of tesselix-uhid-keyboard 1)
    [ "$control_before" != "$control_after" ] ||
        fail "the control interface came back on the same node $control_after" || return 1
    out=$(ctl keys assign Esc disable 2>&1)
    code=$?
    kill "$holder" 2>/dev/null
    wait "$holder" 2>/dev/null
    after=$(ls /tmp/tesselix-0/ | grep '^tesselix-keyboard-')
    [ "$before" = "$after" ] || fail "lock files before and after: $before / $after" || return 1
    [ "$code" != 0 ] && echo "$out" | grep -q "busy with another program" ||
        fail "tesselixctl was not kept out by the other program's lock (exit $code): $out"
}

# Waits up to 60 s for a line in a file.
wait_for_line() {
    for _ in $(seq 300); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.2
    done
    fail "no '$2' in $1"
}

# Clicks at a point of a window, in the window's own coordinates.
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
}

# The id of the visible dialog of the process $1 (named "Tesselix", unlike a tooltip),
# waiting up to 30 s.
dialog_of() {
    for _ in $(seq 150); do
        for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
            # The dialog's title names the key it edits.
            case "$(xdotool getwindowname "$id" 2>/dev/null)" in
            "Key Assignment: "*) echo "$id" && return 0 ;;
            esac
        done
        sleep 0.2
    done
    return 1
}

# The window through the kernel: it finds the keyboard, writes one assignment made with
# clicks (Esc: disabled, then Apply), hears the keyboard's bank notice, hears it leave and
# come back, and shares
# it with tesselixctl meanwhile; /Kill ends it. On a virtual X server of its own.
check_window_follows_the_keyboard() {
    memory_export /tmp/memory.toml || return 1
    ! grep -q '^Esc = "disable"$' /tmp/memory.toml || fail "Esc is disabled already" || return 1
    Xvfb :1 -screen 0 1280x1024x24 -nolisten tcp >/tmp/xvfb.log 2>&1 &
    xserver=$!
    export DISPLAY=:1
    rm -f /tmp/window.trace
    HOME=/root QT_QPA_PLATFORM=xcb DEVPIPE_TRACE=/tmp/window.trace \
        /usr/local/lib/tesselix/tesselix >/tmp/window.log 2>&1 &
    window_pid=$!
    window_follows "$window_pid"
    result=$?
    HOME=/root timeout 20 /usr/local/lib/tesselix/tesselix /Kill >/dev/null 2>&1
    for _ in $(seq 100); do
        kill -0 "$window_pid" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$window_pid" 2>/dev/null; then
        kill "$window_pid"
        result=1
        fail "the window did not end at /Kill"
    elif ! wait "$window_pid"; then
        result=1
        fail "the window ended with a failure: $(tail -n 3 /tmp/window.log)"
    fi
    kill "$xserver"
    wait "$xserver" 2>/dev/null
    unset DISPLAY
    return $result
}

window_follows() {
    main=
    for _ in $(seq 300); do
        main=$(xdotool search --onlyvisible --name "Tesselix Keyboard Configuration" 2>/dev/null | head -n 1) &&
            [ -n "$main" ] && break
        sleep 0.2
    done
    [ -n "$main" ] || { tail -n 5 /tmp/window.log >&2; fail "the main window never showed"; } || return 1
    wait_for_line /tmp/window.trace "control in" || return 1
    click "$main" 52 188 # Esc on the keyboard picture
    dialog=$(dialog_of "$1") || fail "no assignment dialog opened" || return 1
    # Pauses for a person's pace: the machine's emulated processor draws slowly.
    sleep 1
    click "$dialog" 41 273 # disable the key
    sleep 0.5
    click "$dialog" 356 430 # OK
    sleep 1
    click "$main" 836 448 # Apply
    for _ in $(seq 100); do
        memory_export /tmp/memory.toml && grep -q '^Esc = "disable"$' /tmp/memory.toml && break
        sleep 0.2
    done
    grep -q '^Esc = "disable"$' /tmp/memory.toml || fail "the window's Apply did not disable Esc" || return 1
    # The keyboard's own notice, on the node it shares with the LED collection.
    kbd notice 02ff >/dev/null || return 1
    wait_for_line /tmp/window.trace "consumer in 03 ff 02" || return 1
    kbd unplug >/dev/null || return 1
    wait_for_line /tmp/window.trace "keyboards attached: 0" || return 1
    kbd plug >/dev/null || return 1
    wait_for_keyboard || return 1
    wait_for_line /tmp/window.trace "keyboards attached: 1" || return 1
    out=$(ctl keys assign "Scroll Lock" disable 2>&1) || fail "tesselixctl beside the window: $out"
}

check_mixed_control_node_refused() {
    mkdir -p /run/mixed
    tesselix-uhid-keyboard /run/mixed/state /run/mixed --descriptor=mixed 2>/run/mixed/log &
    mixed=$!
    node=
    for _ in $(seq 100); do
        node=$(node_of tesselix-uhid-mixed 1) && break
        sleep 0.1
    done
    settle
    tags=$(udevadm info -q property -n "$node" 2>/dev/null | grep '^TAGS=')
    kill "$mixed"
    wait "$mixed" 2>/dev/null
    [ -n "$node" ] || fail "the mixed node did not appear" || return 1
    case "$tags" in
    *:uaccess:*) fail "the node $node mixing key-array inputs into the control collection got the access tag" ;;
    esac
}
