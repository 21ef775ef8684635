#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer (32-bit, in build-sanitize) and runs
# them, with the scene-file loader's tests, the replay of its fuzzing corpus, segtrace-render's tests and the
# viewer's GoogleTest ones (its model, its render thread, presenting a frame).  One
# CPU level, sse2, keeps the extra build short; the sanitizers themselves work on every level.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build-sanitize
cmake -S . -B "$BUILD" -DSEGTRACE_SANITIZE=ON
cmake --build "$BUILD" -j "$(nproc)" --target segtrace_core_tests_sse2 segtrace_presenter_tests_sse2 segtrace-render \
    segtrace_scene_file_tests segtrace_scene_file_replay segtrace_render_unit_tests exr_read segtrace_viewer_tests \
    segtrace_viewer_window_tests
# Any report is fatal (-fno-sanitize-recover=all); leaks count as findings too.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j "$(nproc)" \
      -R '^(core|presenter)\.sse2\.|^scene_file\.|^segtrace_render\.(unit\..*|cli|refusals|options_fuzz|scene|size|engine|output)$|^viewer\.[A-Z]'
