#!/usr/bin/env bash
# Thread scaling of segtrace-render --accumulate: wall time of the same passes on 1, 2, 4, 8 and all threads, the
# parallel efficiency against one thread, and the 4096-pass picture on every processor.
# Usage: scripts/bench_accumulate.sh [BUILD_DIR] [PASSES]   (PASSES for the scaling runs, default 512)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build}
PASSES=${2:-512}
RENDER="$BUILD/tools/segtrace-render"
ALL=$(nproc)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

seconds() {   # seconds of wall time for: segtrace-render ARGS...
    local start end
    start=$(date +%s.%N)
    "$RENDER" "$@" --out "$WORK/out.png" > /dev/null
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}

echo "segtrace-render --accumulate, 256x256, demo scene; $ALL processors online; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%8s %8s %10s %12s %11s\n' threads passes seconds passes/s efficiency
one=""
for threads in 1 2 4 8 "$ALL"; do
    t=$(seconds --accumulate "$PASSES" --threads "$threads")
    [ -z "$one" ] && one=$t
    awk -v n="$threads" -v k="$PASSES" -v t="$t" -v one="$one" \
        'BEGIN { printf "%8d %8d %10.2f %12.1f %10.1f%%\n", n, k, t, k / t, 100 * one / (t * n) }'
done
t=$(seconds --accumulate 4096 --threads "$ALL")
awk -v n="$ALL" -v t="$t" \
    'BEGIN { printf "%8d %8d %10.2f %12.1f   (target: at most 25 s on 15 processors)\n", n, 4096, t, 4096 / t }'
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
