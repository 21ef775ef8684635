#!/usr/bin/env bash
# Counts instructions of the first frame and of a run of interleaved frames under callgrind, for every CPU level.
#
# usage: scripts/instruction_counts.sh [BUILD_DIR [INTERLEAVED_FRAMES]]
# Needs the build's bench/segtrace-frames-<level> drivers.  Prints, per level and
# kind of frame, the instructions spent in rand(), in libm (sincosf), in
# SDL_MapRGB, and in everything else ("ours"), and ours / inside.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
FRAMES=${2:-32}
LEVELS=(sse sse2 sse3 sse3-alt)
OUT=$(mktemp -d)
trap 'rm -rf "$OUT"' EXIT

for level in "${LEVELS[@]}"; do
    driver="$BUILD/bench/segtrace-frames-$level"
    if [ ! -x "$driver" ]; then
        echo "missing $driver: build the project first (cmake --build $BUILD)" >&2
        exit 1
    fi
done

# The eight runs are independent: run them side by side.
pids=()
for level in "${LEVELS[@]}"; do
    for kind in first interleaved; do
        if [ "$kind" = first ]; then toggle=firstFrame; n=0; else toggle=interleavedFrame; n=$FRAMES; fi
        valgrind --tool=callgrind --dump-line=no --toggle-collect="$toggle" \
            --callgrind-out-file="$OUT/$level.$kind" "$BUILD/bench/segtrace-frames-$level" "$n" \
            >"$OUT/$level.$kind.log" 2>&1 &
        pids+=($!)
    done
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
if [ "$failed" -ne 0 ]; then
    cat "$OUT"/*.log >&2
    exit 1
fi

args=()
for level in "${LEVELS[@]}"; do
    for kind in first interleaved; do args+=("$level/$kind=$OUT/$level.$kind"); done
done
echo "first: 1 full-resolution frame; interleaved: $FRAMES frames; targets: ours/inside <= 0.3 first, <= 0.5 interleaved"
/usr/bin/python3 bench/callgrind_counts.py "${args[@]}"
