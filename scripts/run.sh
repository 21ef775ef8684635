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
tmpdir=$(mktemp -d)
trap 'rm -rf "$tmpdir"' EXIT
exec {displayfd}<> "$tmpdir/displayfd"
Xvfb -displayfd "$displayfd" -noreset -nolisten tcp -screen 0 640x480x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$tmpdir"' EXIT
for _ in $(seq 100); do
    number=$(head -n1 "$tmpdir/displayfd" 2>/dev/null || true)
    [ -n "$number" ] && break
    sleep 0.05
done
if [ -z "${number:-}" ]; then
    echo "run: Xvfb did not start" >&2
    exit 1
fi
export DISPLAY=":$number"
build/segtrace &
app=$!
sleep 5
window=$(xdotool search --onlyvisible --classname "segtrace-$level" | head -n1)
import -window "$window" "$shot"
echo "run: window title after 5 s: $(xdotool getwindowname "$window")"
xdotool mousemove --sync 128 128 key Escape
wait "$app"
echo "run: screenshot of the running window saved to $shot"
