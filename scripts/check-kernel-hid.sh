#!/usr/bin/env bash
# Runs the real-keyboard path against the kernel: a virtual machine (qemu, software
# emulation) boots Debian's kernel with a small root of our own (busybox, udevd, the
# installed tesselixctl, device library, access rule and probe, and the uhid keyboard),
# whose init runs the checks of scripts/kernel-hid/checks.sh against the emulated keyboard
# made a HID device through /dev/uhid. Prints every check and exits non-zero when one fails
# or the machine does not finish.
#   bash scripts/check-kernel-hid.sh [BUILD_FOLDER]   (default: build)
# KERNEL_HID_CHECKS="name,name" runs only those checks (their names without check_).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
vm=build-vm
root=$vm/root

packages=(qemu-system-x86 linux-image-amd64 busybox-static udev util-linux cpio xvfb x11-xkb-utils
    xkb-data xdotool fonts-dejavu-core)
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

kernel=$(ls -1 /boot/vmlinuz-* | sort -V | tail -n 1)
version=${kernel#/boot/vmlinuz-}
modules=/lib/modules/$version/kernel/drivers/hid

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSELIX_BUILD_TESTS=ON \
        -DTESSELIX_BUILD_BENCH=OFF >/dev/null
fi
# Everything: cmake --install takes what every part made (the program, its pictures, icons).
cmake --build "$build" -j "$(nproc)"

# The root: what cmake --install puts in place, and what those programs need.
rm -rf "$root" "$vm/stage"
DESTDIR="$PWD/$vm/stage" cmake --install "$build" --prefix /usr/local >/dev/null
mkdir -p "$root"/{bin,sbin,etc/udev/rules.d,proc,sys,dev,run,tmp,root,lib/modules,lib/systemd}
mkdir -p "$root"/usr/local/{bin,lib/tesselix} "$root/home/tester"
cp /bin/busybox "$root/bin/"
cp "$modules"/{hid,uhid,hid-generic}.ko "$root/lib/modules/"
installed=$vm/stage/usr/local
cp -a "$installed/lib/tesselix/." "$root/usr/local/lib/tesselix/"
# Without their debugging sections the programs load faster in the machine.
for program in "$root/usr/local/lib/tesselix/"{tesselix,tesselixctl,libDevPipe.so,tesselix-udev-probe}; do
    strip --strip-debug "$program"
done
# The window runs off screen there.
qt_plugins=$(find /usr/lib -maxdepth 3 -type d -path '*qt6/plugins' | head -n 1)
mkdir -p "$root$qt_plugins/platforms" "$root$qt_plugins/imageformats"
cp "$qt_plugins/platforms/libqoffscreen.so" "$root$qt_plugins/platforms/"
cp "$qt_plugins/imageformats/libqjpeg.so" "$root$qt_plugins/imageformats/" # the skin's pictures
# ... and on a virtual X server, for clicks and key presses through XTEST.
cp "$qt_plugins/platforms/libqxcb.so" "$root$qt_plugins/platforms/"
mkdir -p "$root/usr/bin"
cp /usr/bin/Xvfb /usr/bin/xkbcomp /usr/bin/xdotool "$root/usr/bin/" # where Xvfb looks for xkbcomp
mkdir -p "$root/usr/share/X11" "$root/var/lib/xkb" "$root/usr/share/fonts/truetype"
cp -a /usr/share/X11/xkb /usr/share/X11/locale "$root/usr/share/X11/" # keymaps; window names
cp -a /usr/share/fonts/truetype/dejavu "$root/usr/share/fonts/truetype/"
cp -a /etc/fonts "$root/etc/"
ln -s ../lib/tesselix/tesselixctl "$root/usr/local/bin/tesselixctl"
# Put in place by a check: until then the machine has no access rule.
cp "$installed/lib/udev/rules.d/70-tesselix.rules" "$root/root/"
cp "$build/tests/support/uhid/tesselix-uhid-keyboard" "$root/usr/local/bin/"
cp /usr/bin/udevadm /usr/bin/flock "$root/bin/"
ln -s /bin/udevadm "$root/lib/systemd/systemd-udevd"
# Stands in for the seat: with no login manager in the machine, the node that the access
# rule tagged goes to the group of the user who would sit there.
echo 'SUBSYSTEM=="hidraw", TAG=="uaccess", GROUP="seat", MODE="0660"' \
    >"$root/etc/udev/rules.d/73-seat-stand-in.rules"
printf 'root:x:0:0:root:/root:/bin/sh\ntester:x:1000:1000:tester:/home/tester:/bin/sh\n' >"$root/etc/passwd"
printf 'root:x:0:\ntester:x:1000:\nseat:x:900:tester\n' >"$root/etc/group"
chmod 0700 "$root/home/tester" && chown 1000:1000 "$root/home/tester"
for program in "$root/bin/"{udevadm,flock} "$root/usr/bin/"{Xvfb,xkbcomp,xdotool} \
    "$root/usr/local/lib/tesselix/"{tesselix,tesselixctl,libDevPipe.so,tesselix-udev-probe} \
    "$root/usr/local/bin/tesselix-uhid-keyboard" "$root$qt_plugins"/*/*.so; do
    ldd "$program" 2>/dev/null | grep -o '/[^ ]*' || true
done | sort -u | while read -r library; do
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
done
cp scripts/kernel-hid/init.sh "$root/init"
cp scripts/kernel-hid/checks.sh "$root/checks.sh"
chmod 0755 "$root/init"
(cd "$root" && find . | cpio -o -H newc --quiet | gzip -1) >"$vm/initrd.gz"

echo "== the kernel's HID stack in a virtual machine ($version, software emulation)"
log=$vm/console.log
started=$(date +%s)
# Software emulation: no KVM on the machines that run this.
timeout 600 qemu-system-x86_64 -machine q35 -accel tcg,thread=multi -smp 2 -m 1024 \
    -kernel "$kernel" -initrd "$vm/initrd.gz" \
    -append "console=ttyS0 quiet panic=-1 kernel_hid_checks=${KERNEL_HID_CHECKS:-all}" \
    -nographic -no-reboot -nic none </dev/null 2>&1 | tr -d '\r' | tee "$log" |
    grep -E '^(PASS|FAIL|    |checks took|kernel-hid:)' || true
echo "machine ran $(($(date +%s) - started)) s"
result=$(grep -E '^kernel-hid: [0-9]+ passed, [0-9]+ failed' "$log" | tail -n 1 || true)
if [ -z "$result" ]; then
    echo "the virtual machine did not finish its checks; its console:" >&2
    tail -n 40 "$log" >&2
    exit 1
fi
echo "${result#kernel-hid: }"
case "$result" in
*" 0 failed"*) ;;
*) exit 1 ;;
esac
