#!/usr/bin/env bash
# Checks the draw counter against the window program itself: for runs of 1, 2 and 17 frames (the
# quit seam ends each run), the window's own rand() calls and flips, counted by a preloaded counter,
# must be the replay's total draws and the number of frames asked for.
#
# usage: bench/check_draw_count.sh WINDOW DRAW_COUNTER SEAM_LIBRARY RAND_COUNT_LIBRARY
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 WINDOW DRAW_COUNTER SEAM_LIBRARY RAND_COUNT_LIBRARY" >&2; exit 2; }
window=$1 counter=$2 seams=$3 randcount=$4
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
for frames in 1 2 17; do
    rm -f "$log"
    # The preloads reach the window alone, not the (64-bit) timeout and env.
    timeout 120 env SDL_VIDEODRIVER=dummy LD_PRELOAD="$seams $randcount" SEGTRACE_SEAM_QUIT_AFTER=$frames \
        SEGTRACE_DRAW_LOG="$log" "$window" >/dev/null
    read -r _ window_draws _ window_flips <"$log"
    replay_draws=$("$counter" "$frames" | awk '$1 == "total_draws" { print $2 }')
    if [ "$window_flips" != "$frames" ] || [ "$window_draws" != "$replay_draws" ]; then
        echo "$frames frames asked: the window flipped $window_flips times and drew $window_draws;" \
             "the replay drew $replay_draws" >&2
        status=1
    else
        echo "$frames frames: $window_draws draws"
    fi
done
exit $status
