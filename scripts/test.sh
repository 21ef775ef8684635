#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test (benchmarks excluded).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -LE benchmark -j "$(nproc)"
# Then the unit tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
bash scripts/sanitize.sh
