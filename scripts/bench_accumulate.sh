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
    echo "$end - $start" | bc -l
}

echo "segtrace-render --accumulate, 256x256, demo scene; $ALL processors online; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%8s %8s %10s %12s %11s\n' threads passes seconds passes/s efficiency
one=""
for threads in 1 2 4 8 "$ALL"; do
    t=$(seconds --accumulate "$PASSES" --threads "$threads")
    [ -z "$one" ] && one=$t
    printf '%8d %8d %10.2f %12.1f %10.1f%%\n' "$threads" "$PASSES" "$t" "$(echo "$PASSES / $t" | bc -l)" \
        "$(echo "100 * $one / ($t * $threads)" | bc -l)"
done
t=$(seconds --accumulate 4096 --threads "$ALL")
printf '%8d %8d %10.2f %12.1f   (target: at most 25 s on 15 processors)\n' "$ALL" 4096 "$t" "$(echo "4096 / $t" | bc -l)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
