#!/usr/bin/env bash
# Makes the estimator comparison of docs/estimators.md: the RMS difference against passes and against seconds of
# every estimator the built renderer accepts (path, nee, light), on each scene named, each run against an
# independent reference of its own estimator (another seed, REFERENCE_PASSES passes), all with the box pixel filter
# where the renderer has it.
# Draws one figure per scene with scripts/convergence_plot.py and stacks them into docs/estimator-comparison.png.
# With REFERENCE_ESTIMATOR=E every estimator runs against one reference of E instead, and each line then also
# says how far its last row lies above what an unbiased estimate would give (the check below).
# usage: scripts/estimator_comparison.sh [BUILD_DIR] [SCENE...]   (default: build, gap and lens)
#   PASSES=K (default 256), REFERENCE_PASSES=R (default 16 K), THREADS=N (default all processors),
#   REFERENCE_ESTIMATOR=E (default: each estimator its own), OUT=FILE.png (default docs/estimator-comparison.png),
#   KEEP=DIR keeps the CSV files and references there (default: a temporary folder, removed at the end).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
scenes=("$@")
[ ${#scenes[@]} -gt 0 ] || scenes=(gap lens)
passes=${PASSES:-256}
reference_passes=${REFERENCE_PASSES:-$((16 * passes))}
threads=${THREADS:-$(nproc)}
shared=${REFERENCE_ESTIMATOR:-}
out=${OUT:-docs/estimator-comparison.png}
renderer=$build/tools/segtrace-render

if [ -n "${KEEP:-}" ]; then
    work=$KEEP
    mkdir -p "$work"
else
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
fi

# The estimators this build knows but the window's (its registry, as the refusal of an empty name lists them),
# and the pixel filter.
estimators=()
for estimator in $("$renderer" --estimator '' 2>&1 | sed -n 's/.*is not an estimator (\([^)]*\)).*/\1/p' |
                   sed 's/,//g; s/ or / /; s/^demo //'); do
    if "$renderer" --estimator "$estimator" --accumulate 1 --size 1x1 --out "$work/probe.png" 2>/dev/null; then
        estimators+=("$estimator")
    fi
done
filter=()
help=$("$renderer" --help)   # whole, not into a pipe that may close early
if [[ $help == *--pixel-filter* ]]; then
    filter=(--pixel-filter box)
fi
if [ -n "$shared" ] && [[ " ${estimators[*]} " != *" $shared "* ]]; then
    echo "estimator_comparison: REFERENCE_ESTIMATOR=$shared is not one of ${estimators[*]}" >&2
    exit 2
fi
echo "estimator_comparison: estimators ${estimators[*]}; ${filter[*]:-no pixel filter option}; $passes passes" \
     "against $reference_passes${shared:+ of $shared}, $threads threads; load average $(cut -d' ' -f1-3 /proc/loadavg)"

# The unbiasedness check against a shared reference Q of R passes, for a run whose rows are rms(K) at K passes:
# with Q independent of the run, E rms(K)^2 = s^2 / K + q^2 + b^2, s^2 the variance of one pass (mean over the
# pixels), q^2 = s_E^2 / R the reference's own noise, and b^2 the mean squared difference of the two pictures the
# estimators converge to. Two rows, K1 = the largest power of two at most K / 16 and the last, K, give
# c = q^2 + b^2 = (K rms(K)^2 - K1 rms(K1)^2) / (K - K1) and s^2 = (rms(K1)^2 - c) K1. The reference estimator's own
# run has b = 0, so its row K1 gives q^2 = rms(K1)^2 / (R / K1 + 1). Prints rms(K), the part of it that is noise,
# sqrt(s^2 / K + q^2), b = sqrt(c - q^2), signed as c - q^2 (negative: no bias within the noise), and K rms(K)^2 at
# both rows: a bias adds K b^2 to it, while the rows' own noise moves it by a few per cent (heavy-tailed estimates
# more), so a b whose K b^2 is a few per cent of it is not told from noise by one run.
row_k1() {   # CSV -> "K1 rms(K1) K rms(K)"
    awk -F, 'NR > 1 { k[NR] = $1; r[NR] = $2; n = NR } END {
        i = 2; for (j = 2; j <= n; j++) if (k[j] * 16 <= k[n]) i = j
        print k[i], r[i], k[n], r[n] }' "$1"
}
reference_noise() {   # CSV R -> q^2
    row_k1 "$1" | awk -v r="$2" '{ printf "%.9g", $2 * $2 / (r / $1 + 1) }'
}
excess() {   # CSV q^2
    row_k1 "$1" | awk -v q2="$2" '{
        k1 = $1; r1 = $2; k = $3; r = $4
        c = (k * r * r - k1 * r1 * r1) / (k - k1); s2 = (r1 * r1 - c) * k1; e = c - q2
        printf "rms at %d passes %.4g, of which noise %.4g; excess %s%.3g; K rms^2 %.4g at %d passes, %.4g at %d\n",
               k, r, sqrt(s2 / k + q2), e < 0 ? "-" : "", sqrt(e < 0 ? -e : e), k1 * r1 * r1, k1, k * r * r, k }'
}

figures=()
for scene in "${scenes[@]}"; do
    csvs=()
    labels=()
    # The shared reference's estimator first: its own run gives the reference's noise q^2.
    order=("${estimators[@]}")
    [ -z "$shared" ] || order=("$shared" $(printf '%s\n' "${estimators[@]}" | grep -vx "$shared"))
    for estimator in "${order[@]}"; do
        by=${shared:-$estimator}
        reference=$work/$scene-$by-reference.pfm
        [ -e "$reference" ] || "$renderer" --scene "$scene" --estimator "$by" "${filter[@]}" --threads "$threads" \
            --accumulate "$reference_passes" --seed 1 --float "$reference" --out "$work/$scene-$by-reference.png"
        csv=$work/$scene-$estimator.csv
        "$renderer" --scene "$scene" --estimator "$estimator" "${filter[@]}" --threads "$threads" \
            --accumulate "$passes" --seed 0 --reference "$reference" --convergence "$csv" \
            --out "$work/$scene-$estimator.png"
        echo "estimator_comparison: $scene, $estimator: $(tail -n1 "$csv")"
        if [ -n "$shared" ]; then
            [ "$estimator" != "$shared" ] || q2=$(reference_noise "$csv" "$reference_passes")
            echo "estimator_comparison: $scene, $estimator against $shared: $(excess "$csv" "$q2")"
        fi
    done
    for estimator in "${estimators[@]}"; do
        csvs+=("$work/$scene-$estimator.csv")
        labels+=(--label "$estimator")
    done
    if [ -n "$shared" ]; then
        title="$scene.json, $threads threads: each estimator against one reference, $shared, $reference_passes passes"
    else
        title="$scene.json, $threads threads: each estimator against its own reference of $reference_passes passes"
    fi
    scripts/convergence_plot.py "${csvs[@]}" "$work/$scene.png" "${labels[@]}" --title "$title"
    figures+=("$work/$scene.png")
done
convert "${figures[@]}" -append "$out"
echo "estimator_comparison: wrote $out"
