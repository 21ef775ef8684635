#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test (benchmarks excluded): the everyday run, the soak of
# the four window programs side by side, then the sanitizer build's tests.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build
cmake --build build -j "$(nproc)"
ctest --test-dir build --output-on-failure -LE 'benchmark|soak' -j "$(nproc)"
ctest --test-dir build --output-on-failure -L soak -j "$(nproc)"
# Then the core, presenter and renderer tests again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
bash scripts/sanitize.sh
