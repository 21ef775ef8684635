#!/usr/bin/env bash
# Reads the frame rate each window program reports in its caption, under a private Xvfb display.
#
# usage: bench/caption_fps.sh [BUILD_DIR [SECONDS]]
# Starts each segtrace-<level> for SECONDS (default 6) with the pointer off the
# window, samples its "fps:N" caption once a second after the first report,
# and prints the samples and their median.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
SECONDS_PER_LEVEL=${2:-6}
LEVELS=(sse sse2 sse3 sse3-alt)

display=
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }

Xvfb "$display" -noreset -screen 0 640x480x24 >/dev/null 2>&1 &
xvfb=$!
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

for level in "${LEVELS[@]}"; do
    exe="$BUILD/segtrace-$level"
    [ -x "$exe" ] || { echo "missing $exe" >&2; exit 1; }
    "$exe" >/dev/null &
    app=$!
    sleep 2
    samples=()
    for _ in $(seq 2 "$SECONDS_PER_LEVEL"); do
        title=$(xdotool search --name '^fps:' getwindowname 2>/dev/null | head -1 || true)
        samples+=("${title#fps:}")
        sleep 1
    done
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    app=
    median=$(printf '%s\n' "${samples[@]}" | grep -E '^[0-9.]+$' | sort -n | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "none"}')
    printf '%-10s median fps:%-8s samples: %s\n' "$level" "$median" "${samples[*]}"
done
