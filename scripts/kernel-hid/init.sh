#!/bin/busybox sh
# The virtual machine's init: mounts the system folders, loads the HID modules, starts
# udevd, starts the uhid keyboard, runs every check of checks.sh and powers off. The host
# reads the result from the line "kernel-hid: N passed, N failed" on the console.
/bin/busybox --install -s /bin
export PATH=/usr/local/bin:/bin:/sbin:/usr/bin:/usr/sbin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs run /run
mount -t tmpfs tmp /tmp
chmod 1777 /tmp

finish() {
    echo "kernel-hid: $1"
    sync
    poweroff -f
}

for module in hid uhid hid-generic; do
    insmod "/lib/modules/$module.ko" || finish "0 passed, 1 failed (module $module)"
done

/lib/systemd/systemd-udevd --daemon || finish "0 passed, 1 failed (udevd)"
udevadm trigger --action=add
udevadm settle --timeout=20

. /checks.sh

mkdir -p "$KBD"
tesselix-uhid-keyboard "$KBD/state" "$KBD" 2>"$KBD/log" &
wait_for_keyboard || finish "0 passed, 1 failed (the uhid keyboard: $(cat "$KBD/log"))"

# Only the checks the host named, when it named some.
for word in $(cat /proc/cmdline); do
    case "$word" in
    kernel_hid_checks=all) ;;
    kernel_hid_checks=*) CHECKS=$(echo "${word#kernel_hid_checks=}" | tr ',' ' ') ;;
    esac
done

passed=0
failed=0
started=$(date +%s)
for check in $CHECKS; do
    check_started=$(date +%s)
    if output=$("check_$check" 2>&1); then
        passed=$((passed + 1))
        echo "PASS $check ($(($(date +%s) - check_started)) s)"
    else
        failed=$((failed + 1))
        echo "FAIL $check ($(($(date +%s) - check_started)) s)"
        echo "$output" | sed 's/^/    /'
    fi
done
echo "checks took $(($(date +%s) - started)) s"
finish "$passed passed, $failed failed"
