#!/usr/bin/env bash
# Fuzzes the scene-file loader with libFuzzer for a set time (default 300 s), 64-bit under AddressSanitizer and
# UndefinedBehaviorSanitizer.  Usage: scripts/fuzz_scene_file.sh [SECONDS] [JOBS]
#
# Starts from the seed corpus in fuzz/corpus/scene_file and grows a working corpus in build-fuzz/corpus; inputs
# that crash land in build-fuzz/crashes.  Copy new inputs worth keeping into the seed corpus (the tests replay it),
# and turn every crash into a case of the loader's table test.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-300}
JOBS=${2:-1}
OUT=build-fuzz
mkdir -p "$OUT/corpus" "$OUT/crashes"

clang++ -std=c++17 -g -O1 -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
    io/scene_file/scene_file.cpp io/scene_file/shape_geometry.cpp fuzz/scene_file_fuzzer.cpp -o "$OUT/scene_file_fuzzer"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
# From inside the output folder, where libFuzzer's per-job logs (fuzz-N.log) go.
(cd "$OUT" && ./scene_file_fuzzer corpus ../fuzz/corpus/scene_file \
    -dict=../fuzz/scene_file.dict -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -jobs="$JOBS" -workers="$JOBS" -artifact_prefix=crashes/ -print_final_stats=1) || status=$?

echo "fuzz_scene_file: working corpus $(ls "$OUT/corpus" | wc -l) inputs; crashes: $(ls "$OUT/crashes" | wc -l)"
exit "$status"
