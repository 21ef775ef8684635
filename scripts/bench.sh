#!/usr/bin/env bash
# Builds segtrace and runs every benchmark: Google Benchmark for each CPU level, and optionally
# the callgrind instruction counts, the window's caption frame rate and its floor ratios.
#
# usage: scripts/bench.sh [--counts] [--fps] [--floor] [BUILD_DIR]
#   default: the Google Benchmark programs of all four levels (ctest label "benchmark")
#   --counts: also scripts/instruction_counts.sh (first and interleaved frames under callgrind)
#   --fps:    also bench/caption_fps.sh (each window program under Xvfb)
#   --floor:  also bench/floor_ratio.py (each window program's CPU time against its floor, about a minute)
set -euo pipefail
cd "$(dirname "$0")/.."
counts=0
fps=0
floor=0
BUILD=build
for arg in "$@"; do
    case "$arg" in
    --counts) counts=1 ;;
    --fps) fps=1 ;;
    --floor) floor=1 ;;
    -*) echo "unknown option $arg" >&2; exit 2 ;;
    *) BUILD=$arg ;;
    esac
done

cmake -S . -B "$BUILD" >/dev/null
cmake --build "$BUILD" -j "$(nproc)" >/dev/null
lscpu | grep -E '^Model name' || true
ctest --test-dir "$BUILD" -L benchmark --output-on-failure -V | grep -vE '^(UpdateCTestConfiguration|Test project|Constructing|Checking test|Parse|test [0-9]|[0-9]+: Test command|[0-9]+: Working|[0-9]+: Test timeout)'
if [ "$counts" -eq 1 ]; then
    scripts/instruction_counts.sh "$BUILD"
fi
if [ "$fps" -eq 1 ]; then
    bench/caption_fps.sh "$BUILD"
fi
if [ "$floor" -eq 1 ]; then
    bench/floor_ratio.py "$BUILD"
fi
