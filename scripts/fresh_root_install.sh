#!/usr/bin/env bash
# Installs the built amd64 package with apt into a fresh Debian 12 (debootstrap, amd64 alone), runs its programs
# there and removes it again: what a new user's machine does.  Needs root and the Debian mirror; not part of the
# test run (several minutes on two processors, most of it downloading).  Usage: scripts/fresh_root_install.sh [BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(realpath "${1:-build}")
MIRROR=${SEGTRACE_DEBIAN_MIRROR:-http://deb.debian.org/debian}

root=$(mktemp -d)
debs=$(mktemp -d)
cleanup() {
    umount "$root/proc" 2>/dev/null || true
    rm -rf "$root" "$debs"
}
trap cleanup EXIT

command -v debootstrap >/dev/null || { echo "fresh_root_install: debootstrap is not installed" >&2; exit 1; }
(cd "$debs" && cpack -G DEB --config "$BUILD/CPackConfig.cmake" -B "$debs" >/dev/null)
deb=$(ls "$debs"/segtrace_*_amd64.deb)

debootstrap --variant=minbase bookworm "$root" "$MIRROR" >/dev/null
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

before=$(in_root dpkg-query -W -f '${Package}\n' | sort)
in_root apt-get install -y -q "/tmp/$(basename "$deb")" >/dev/null
in_root segtrace-render --version
in_root segtrace-view --version
in_root segtrace-render --scene lens --estimator nee --accumulate 4 --size 64x64 --out /tmp/lens.png
# The window programs are the i386 package's: the launcher says so and exits 1.
if message=$(in_root segtrace --which 2>&1); then
    echo "fresh_root_install: the launcher found window programs that are not installed: $message" >&2
    exit 1
fi
echo "$message"
# Removing it removes it alone, and autoremove then nothing that was there before it (what apt keeps for the
# root's own recommendations may stay).
removed=$(in_root apt-get remove -y segtrace | sed -n 's/^Removing \([^ ]*\) .*/\1/p')
[ "$removed" = "segtrace" ] || { echo "fresh_root_install: apt removed: $removed" >&2; exit 1; }
in_root apt-get autoremove -y --purge >/dev/null
after=$(in_root dpkg-query -W -f '${Package}\n' | sort)
lost=$(comm -23 <(echo "$before") <(echo "$after"))
[ -z "$lost" ] || { echo "fresh_root_install: removing segtrace removed $lost" >&2; exit 1; }
echo "fresh_root_install: installed, ran and removed $(basename "$deb") in a fresh Debian 12"
