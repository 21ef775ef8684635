#!/usr/bin/env bash
# Makes pictures of the README and docs/: the live window after a drag that brings the light into view (a
# screenshot of the real window under Xvfb), the picture the estimate converges to with the light in the same
# place, and the shipped scenes' pictures. A rendered picture that exists is kept (remove it to make it again); the
# screenshot is always taken anew.
# usage: scripts/readme_pictures.sh [BUILD_DIR]   (default: build; THREADS=N renders on N threads, default all)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
threads=${THREADS:-$(nproc)}
drag_x=-40
drag_y=40

# render PICTURE ARGUMENT...: segtrace-render's picture into docs/PICTURE, unless it is there already.
render() {
    local picture=docs/$1
    shift
    [ -e "$picture" ] || "$build/tools/segtrace-render" --threads "$threads" "$@" --out "$picture"
}

render converged-light-in-view.png --accumulate 4096 --drag "1:$drag_x:$drag_y"
# The scenes: the window's estimator where it can render them, the path estimator for mirrors and glass.
render scene-two-lights.png --scene scenes/two_lights.json --accumulate 1024
render scene-doorway.png --scene scenes/doorway.json --accumulate 1024
render scene-comb.png --scene scenes/comb.json --accumulate 1024
render scene-mirror.png --scene scenes/mirror.json --estimator path --accumulate 2048 --transfer srgb
render scene-lens.png --scene scenes/lens.json --estimator path --accumulate 2048 --transfer srgb
render scene-gap.png --scene scenes/gap.json --estimator path --accumulate 1024 --transfer srgb
# Shapes, beams and a spot light: beams only under the light estimator.
render scene-beam-lens.png --scene scenes/beam_lens.json --estimator light --accumulate 1024 --transfer srgb
render scene-prism.png --scene scenes/prism.json --estimator light --accumulate 1024 --transfer srgb
render scene-beam-mirror.png --scene scenes/beam_mirror.json --estimator light --accumulate 1024 --transfer srgb
render scene-spotlight.png --scene scenes/spotlight.json --estimator nee --accumulate 1024 --transfer srgb
render spectral-prism.png --scene scenes/spectrum.json --estimator light --accumulate 512 --exposure auto --transfer srgb
render spectral-lamps.png --scene scenes/lamps.json --estimator nee --accumulate 256 --exposure auto --transfer srgb
render spectral-aberration.png --scene scenes/aberration.json --estimator light --accumulate 512 --exposure auto \
    --transfer srgb --size 512x256 --view -0.5,-0.25,0.5,0.25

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
echo "readme_pictures: the rendered pictures are in docs/; wrote docs/window-light-in-view.png"
