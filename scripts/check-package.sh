#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh made: the desktop entries, the AppStream
# metadata, lintian (errors fail), and the tool run from the unpacked package.
set -euo pipefail
cd "$(dirname "$0")/.."

deb=$(ls build/tesselix_*.deb)
desktop-file-validate build/resources/example.tesselix.Tesselix.desktop \
    build/resources/autostart/tesselix.desktop
appstreamcli validate --no-net --pedantic build/resources/example.tesselix.Tesselix.metainfo.xml

# Errors fail; the package has no warnings today, so any new one is worth a look.
lintian --fail-on error,warning "$deb"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
"$root/usr/bin/tesselixctl" --version
version=$(dpkg-deb -f "$deb" Version)
[ "$("$root/usr/bin/tesselixctl" --version)" = "tesselixctl $version" ] ||
    { echo "tesselixctl --version does not say $version" >&2; exit 1; }
HOME="$root/home" "$root/usr/bin/tesselixctl" --emulate="$root/keyboard.state" status

# The access rule runs its probe as root: it must name the probe the package installs.
probe=$(sed -n 's/^IMPORT{program}="\([^ ]*\) .*/\1/p' "$root/usr/lib/udev/rules.d/70-tesselix.rules")
[ "$probe" = /usr/lib/tesselix/tesselix-udev-probe ] && [ -x "$root$probe" ] ||
    { echo "the access rule names the probe '$probe', which the package does not hold" >&2; exit 1; }
if "$root$probe" /dev/hidraw-none; then
    echo "the probe granted a node that does not exist" >&2
    exit 1
fi
echo "package: $deb checked"
