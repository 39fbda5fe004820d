# Sourced by the test scripts: start_virtual_display starts an X server of its own
# (1280x1024, no network), waits until it accepts clients, exports DISPLAY and stops the
# server when the script exits. Fails the script when the server does not start.
start_virtual_display() {
    local display_file
    display_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
    virtual_display_pid=$!
    trap 'kill "$virtual_display_pid" 2>/dev/null || true' EXIT
    # Checked often: every GUI test starts a server of its own, and one is ready in about
    # 50 ms.
    for _ in $(seq 1000); do
        [ -s "$display_file" ] && break
        sleep 0.01
    done
    if [ ! -s "$display_file" ]; then
        echo "$(basename "$0"): Xvfb did not start" >&2
        exit 1
    fi
    export DISPLAY=":$(head -n 1 "$display_file")"
    rm -f "$display_file"
}
