#!/usr/bin/env bash
# Sets up the machine, builds segtrace and starts the build that best fits this processor.
# Without a display it runs the program inside Xvfb for a few seconds and saves a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc)"

# The launcher picks the build for this processor; --which names it.
program=$(build/segtrace --which)
level=${program##*/segtrace-}

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    echo "run: starting $program (drag the light with the left mouse button, Escape quits)"
    exec build/segtrace
fi

echo "run: no display is available, so $program runs inside Xvfb for 5 seconds instead"
shot="$(pwd)/out/segtrace-screenshot.png"
mkdir -p out
source scripts/xvfb.sh
start_xvfb run
build/segtrace &
app=$!
sleep 5
window=$(xdotool search --onlyvisible --classname "segtrace-$level" | head -n1)
import -window "$window" "$shot"
echo "run: window title after 5 s: $(xdotool getwindowname "$window")"
xdotool mousemove --sync 128 128 key Escape
wait "$app"
echo "run: screenshot of the running window saved to $shot"
