# Sourced by the focus checks (check-focus-switch.sh, check-focus-desktops.sh): a fresh
# account with rules for the applications alpha (profile 2) and beta (profile 3), the
# program and its command-line tool, and the checks of the keyboard's active profile as
# the focus moves. The sourcing script sets `bin` (the program's folder), `work` (its
# scratch folder), `check_name` (for messages) and `as_user` (the command prefix that runs
# as the desktop's user; empty for the current one).

fail() {
    echo "$check_name: $*" >&2
    local log
    for log in "$work"/*.log; do
        [ -f "$log" ] && { echo "--- $(basename "$log")" >&2; tail -n 15 "$log" >&2; }
    done
    exit 1
}

# A fresh account for one desktop: folders, emulated keyboard and rules.
new_account() { # name
    account="$work/$1"
    export HOME="$account" XDG_DATA_HOME="$account/data" XDG_CONFIG_HOME="$account/config"
    export XDG_RUNTIME_DIR="$account/run" DEVPIPE_EMULATE="$account/data/QD-731/keyboard.state"
    mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
    mkdir -m 0700 "$XDG_RUNTIME_DIR"
    [ ${#as_user[@]} -eq 0 ] || chown -R 65534:65534 "$account"
    ctl rules add alpha 2 >/dev/null
    ctl rules add beta 3 >/dev/null
    [ "$(active_profile)" = 1 ] || fail "the emulated keyboard does not start in profile 1"
}

ctl() { "${as_user[@]}" "$bin/tesselixctl" --emulate="$DEVPIPE_EMULATE" "$@"; }
active_profile() { ctl --json profile | sed -n 's/.*"activeProfile": *\([0-9]\).*/\1/p'; }

start_program() { # log name, then Qt platform
    "${as_user[@]}" env QT_QPA_PLATFORM="$2" "$bin/tesselix" --start >"$work/$1.log" 2>&1 &
    pids+=($!)
}

# Waits up to 10 s for the active profile.
expect_profile() { # profile, what was done
    local seen=
    for _ in $(seq 100); do
        seen=$(active_profile)
        [ "$seen" = "$1" ] && { echo "$2: profile $1"; return 0; }
        sleep 0.1
    done
    fail "$2: the keyboard has profile '$seen', not $1"
}

# Ten focus changes in a row, ending on beta.
alternating_burst() { # command that moves the focus, given the window name
    for _ in 1 2 3 4 5; do
        "$@" alpha
        "$@" beta
    done
}

# Runs a burst of focus moves while sampling the active profile; sets burst_seen to the
# profiles seen, each once in the order seen. The moves run in this shell, so that a
# failing one ends the check (the sampler is in `pids`, which the check's cleanup ends).
burst_profiles() { # command that makes the burst
    local samples="$work/samples" sampler
    : >"$samples"
    (while :; do active_profile >>"$samples"; sleep 0.01; done) &
    sampler=$!
    pids+=("$sampler")
    "$@"
    sleep 2
    kill "$sampler"
    wait "$sampler" 2>/dev/null || true
    burst_seen=$(uniq "$samples" | tr '\n' ' ')
}

# The focus moved to alpha, beta and gamma in turn, then a burst of ten focus changes that
# ends on beta.
check_desktop() { # name, burst command, then the command that moves the focus (given
    #               alpha, beta or gamma); the burst command is given the move command
    local burst=$2 move=("${@:3}")
    "${move[@]}" alpha
    expect_profile 2 "$1: alpha focused"
    "${move[@]}" beta
    expect_profile 3 "$1: beta focused"
    "${move[@]}" gamma
    expect_profile 1 "$1: gamma (no rule) focused, back to the profile before"
    burst_profiles "$burst" "${move[@]}"
    [ "$burst_seen" = "1 3 " ] ||
        fail "$1: a burst of ten focus changes showed the profiles $burst_seen, not 1 then 3"
    echo "$1: a burst of ten focus changes went straight from profile 1 to 3"
}
