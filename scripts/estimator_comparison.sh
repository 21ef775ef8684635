#!/usr/bin/env bash
# Makes the estimator comparison of docs/estimators.md: the RMS difference against passes and against seconds of
# every estimator the built renderer accepts (path, nee, light), on each scene named, each run against an
# independent reference of its own estimator (another seed, REFERENCE_PASSES passes), all with the box pixel filter
# where the renderer has it.
# Draws one figure per scene with scripts/convergence_plot.py and stacks them into docs/estimator-comparison.png.
# usage: scripts/estimator_comparison.sh [BUILD_DIR] [SCENE...]   (default: build, gap and lens)
#   PASSES=K (default 256), REFERENCE_PASSES=R (default 16 K), THREADS=N (default all processors),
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
echo "estimator_comparison: estimators ${estimators[*]}; ${filter[*]:-no pixel filter option}; $passes passes" \
     "against $reference_passes, $threads threads; load average $(cut -d' ' -f1-3 /proc/loadavg)"

figures=()
for scene in "${scenes[@]}"; do
    csvs=()
    labels=()
    for estimator in "${estimators[@]}"; do
        common=(--scene "$scene" --estimator "$estimator" "${filter[@]}" --threads "$threads")
        reference=$work/$scene-$estimator-reference.pfm
        [ -e "$reference" ] || "$renderer" "${common[@]}" --accumulate "$reference_passes" --seed 1 \
            --float "$reference" --out "$work/$scene-$estimator-reference.png"
        "$renderer" "${common[@]}" --accumulate "$passes" --seed 0 --reference "$reference" \
            --convergence "$work/$scene-$estimator.csv" --out "$work/$scene-$estimator.png"
        csvs+=("$work/$scene-$estimator.csv")
        labels+=(--label "$estimator")
        echo "estimator_comparison: $scene, $estimator: $(tail -n1 "$work/$scene-$estimator.csv")"
    done
    scripts/convergence_plot.py "${csvs[@]}" "$work/$scene.png" "${labels[@]}" \
        --title "$scene.json, $threads threads: each estimator against its own reference of $reference_passes passes"
    figures+=("$work/$scene.png")
done
convert "${figures[@]}" -append docs/estimator-comparison.png
echo "estimator_comparison: wrote docs/estimator-comparison.png"
