#!/usr/bin/env bash
# Makes the README's first pictures: the live window after a drag that brings the light into view (a screenshot
# of the real window under Xvfb), and the picture the estimate converges to with the light in the same place.
# usage: scripts/readme_pictures.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
drag_x=-40
drag_y=40

[ -e docs/converged-light-in-view.png ] || "$build/tools/segtrace-render" --accumulate 4096 --drag "1:$drag_x:$drag_y" --out docs/converged-light-in-view.png

source scripts/xvfb.sh
start_xvfb readme_pictures
"$build/segtrace-sse2" >/dev/null &
app=$!
window=$(xdotool search --sync --onlyvisible --classname segtrace-sse2 | head -n1)
# One motion event with the left button held (each step waits for the program to take the last one): the same
# drag as the renderer's --drag.
xdotool mousemove --window "$window" --sync 128 160
sleep 0.5
xdotool mousedown 1
sleep 0.5
xdotool mousemove --window "$window" --sync $((128 + drag_x)) $((160 + drag_y))
sleep 0.5
xdotool mouseup 1
sleep 2   # more than sixteen frames: every pixel traced since the drag
import -window "$window" docs/window-light-in-view.png
xdotool key Escape
wait "$app"
echo "readme_pictures: wrote docs/converged-light-in-view.png and docs/window-light-in-view.png"
