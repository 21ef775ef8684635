#!/usr/bin/env bash
# Installs everything needed to build, run and test segtrace on Debian 12 (run as root; safe to re-run).
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi

PACKAGES=(
    build-essential g++-multilib cmake pkg-config nlohmann-json3-dev
    libsdl1.2-dev:i386 libpng-dev:i386 zlib1g-dev:i386 libx11-dev:i386 libxtst-dev:i386 libopenexr-dev:i386
    libgtest-dev:i386 libgmock-dev:i386 libbenchmark-dev:i386 librandom123-dev
    libc6-dbg:i386
    xvfb xdotool x11-utils imagemagick valgrind python3 python3-xlib python3-pytest python3-matplotlib
    clang libclang-rt-14-dev
    help2man lintian python3-jsonschema bash-completion
    libgtest-dev libpng-dev   # 64-bit: the native tools (build/x86-64) and the ThreadSanitizer build (sanitize.sh)
    # Their SDL 1.2 and OpenEXR: the runtime libraries only, since the development packages are Multi-Arch: no and
    # the i386 ones are installed (the headers are the same; cmake/NativeLibraries.cmake).
    libsdl1.2debian:amd64 libopenexr-3-1-30:amd64 libimath-3-1-29:amd64
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ "${#missing[@]}" -eq 0 ]; then
    echo "setup: all packages present"
    exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
echo "setup: installed ${missing[*]}"
