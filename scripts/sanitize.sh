#!/usr/bin/env bash
# Builds the unit tests with AddressSanitizer and UndefinedBehaviorSanitizer (32-bit, in build-sanitize) and runs
# them, with the scene-file loader's tests, the replay of its fuzzing corpus, segtrace-render's tests (the native
# 64-bit build's too, made with the same sanitizers) and the viewer's GoogleTest ones (its model, its render thread, presenting a frame).  One
# CPU level, sse2, keeps the extra build short; the sanitizers themselves work on every level.  Then builds the
# renderer 64-bit with ThreadSanitizer (in build-tsan) and runs its unit tests, the pool's and the viewer's render
# thread's, and whole renders on many threads.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build-sanitize
cmake -S . -B "$BUILD" -DSEGTRACE_SANITIZE=ON
cmake --build "$BUILD" -j "$(nproc)" --target segtrace_core_tests_sse2 segtrace_presenter_tests_sse2 segtrace-render \
    segtrace_native segtrace_scene_file_tests segtrace_scene_writer_tests segtrace_scene_file_replay segtrace_kind_keys \
    segtrace_picture_files_tests \
    exr_read segtrace_viewer_tests segtrace_viewer_window_tests segtrace_window_tests_sse2 segtrace_image_tests_sse2
# Any report is fatal (-fno-sanitize-recover=all); leaks count as findings too.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j "$(nproc)" \
      -R '^(core|window|image|presenter)\.sse2\.|^scene_file\.|^picture_files\.|^segtrace_render\.(cli|refusals|options_fuzz|scene|size|engine|picture_files)$|^viewer\.[A-Z]'

# ---- ThreadSanitizer -------------------------------------------------------------------------------------------
# 32-bit GCC has no ThreadSanitizer, so this part is a 64-bit build (in build-tsan) of the SDL-free core, the
# renderer and its unit tests.  It runs the renderer library's tests, the scene loader's (on 64-bit SSE arithmetic,
# where a flushing float mode would show), and whole renders on many threads through the program, so that it covers
# whatever runs the passes.
TSAN=build-tsan
mkdir -p "$TSAN/objects" "$TSAN/generated/common"
version=$(sed -n 's/^project(segtrace VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
sed "s/@PROJECT_VERSION@/$version/" cmake/version.h.in >"$TSAN/generated/common/version.h"
# OpenEXR's development package cannot be installed for both architectures at once: its headers (the same for
# both) come from the i386 one, and the 64-bit libraries are linked by their sonames.
OPENEXR_CFLAGS=$(PKG_CONFIG_LIBDIR=/usr/lib/i386-linux-gnu/pkgconfig pkg-config --cflags OpenEXR)
OPENEXR_LIBS=(-l:libOpenEXR-3_1.so.30 -l:libOpenEXRCore-3_1.so.30 -l:libIex-3_1.so.30 -l:libIlmThread-3_1.so.30
              -l:libImath-3_1.so.29)
CXXFLAGS_TSAN=(-m64 -std=c++17 -O1 -g -fsanitize=thread -ffp-contract=off -Wall -Wextra
               -I. -Itests/support -I"$TSAN/generated" $(pkg-config --cflags libpng) $OPENEXR_CFLAGS
               -DSEGTRACE_SCENES_DIR="\"$PWD/scenes\"" -DSEGTRACE_SOURCE_DIR="\"$PWD\"")
# The sources as CMake lists them: the SDL-free layers and the command line's (cmake/Layers.cmake), the renderer's
# library, its options and the scene loader (tools/CMakeLists.txt, io/CMakeLists.txt); then the renderer's and the
# loader's unit tests, on the tests' one entry point.
cmake_sources() {
    python3 - "$@" <<'LISTS'
import os, re, sys
for path, pattern in zip(sys.argv[1::2], sys.argv[2::2]):
    for found in re.finditer(pattern, open(path).read()):
        for word in found.group(1).split():
            print(word.replace("${CMAKE_CURRENT_SOURCE_DIR}", os.path.dirname(path)))
LISTS
}
mapfile -t core < <(cmake_sources cmake/Layers.cmake 'set\(SEGTRACE_(?:SCENE|IMAGE|WINDOW|RENDER|CLI)_SOURCES\s([^)]*)\)')
mapfile -t renderer < <(cmake_sources tools/CMakeLists.txt 'set\(SEGTRACE_RENDERER_SOURCES\s([^)]*)\)' \
                                      io/CMakeLists.txt 'add_library\(segtrace_picture_files_\$\{level\} STATIC\s([^)]*)\)' \
                                      io/CMakeLists.txt 'add_library\(segtrace_scene_file STATIC\s([^)]*)\)' \
                                      io/CMakeLists.txt 'add_library\(segtrace_scene_writer_\$\{level\} STATIC\s([^)]*)\)' \
                                      tools/CMakeLists.txt 'add_library\(segtrace_render_options_\$\{level\} STATIC\s([^)]*)\)')
renderer_main=tools/segtrace_render/main.cpp
mapfile -t tests < <(git ls-files 'tests/io/*_test.cpp' \
                                  'tests/support/test_main.cpp')
# The pool and the viewer's render thread: the engine's tests and the render thread's, on the same entry point.
threaded=(tests/core/engine_test.cpp tests/viewer/progressive_renderer_test.cpp viewer/progressive_renderer.cpp)
object() { echo "$TSAN/objects/$(echo "$1" | tr / _).o"; }
export -f object
export TSAN
printf '%s\n' "${core[@]}" "${renderer[@]}" "$renderer_main" "${tests[@]}" "${threaded[@]}" |
    xargs -P "$(nproc)" -I{} bash -c 'g++ "$@" -c {} -o "$(object {})"' _ "${CXXFLAGS_TSAN[@]}"
objects_of() { for source in "$@"; do object "$source"; done; }
mapfile -t library < <(objects_of "${core[@]}" "${renderer[@]}")
g++ -m64 -fsanitize=thread -o "$TSAN/segtrace-render" "${library[@]}" "$(object "$renderer_main")" \
    $(pkg-config --libs libpng) "${OPENEXR_LIBS[@]}" -lpthread
g++ -m64 -fsanitize=thread -o "$TSAN/unit_tests" "${library[@]}" $(objects_of "${tests[@]}") \
    $(pkg-config --libs libpng) "${OPENEXR_LIBS[@]}" -lgtest -lpthread
g++ -m64 -fsanitize=thread -o "$TSAN/threaded_tests" "${library[@]}" $(objects_of "${threaded[@]}") \
    "$(object tests/support/test_main.cpp)" $(pkg-config --libs libpng) "${OPENEXR_LIBS[@]}" -lgtest -lpthread

export TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1
# GoogleTest warns that the death tests fork beside a second thread: ThreadSanitizer's own, which does no harm.
"$TSAN/unit_tests" --gtest_brief=1
# Jobs that end without the helpers that were late, cancelled batches, light rounds; the statistical ones are left out.
"$TSAN/threaded_tests" --gtest_brief=1 \
    --gtest_filter='TilePool*:ProgressiveRenderer*:Engine.TheSum*:Engine.TheLight*:Engine.Blocks*:Engine.EachLight*'
# Whole renders on many threads, each against the same picture from one thread.
renders=$(mktemp -d)
trap 'rm -rf "$renders"' EXIT
for case in "--accumulate 96 --size 64x48" "--accumulate 64 --size 40x40 --scene scenes/two_lights.json" \
            "--accumulate 300 --size 8x8"; do
    "$TSAN/segtrace-render" $case --threads 1 --out "$renders/one.png" --float "$renders/one.pfm"
    "$TSAN/segtrace-render" $case --threads 24 --out "$renders/many.png" --float "$renders/many.pfm"
    cmp "$renders/one.pfm" "$renders/many.pfm"
done
# The convergence rows are reported from whichever thread adds a pass; against the one-thread picture of the same
# passes (the last case's) the last row's difference is exactly zero.
"$TSAN/segtrace-render" --accumulate 300 --size 8x8 --threads 24 --reference "$renders/one.pfm" \
    --convergence "$renders/rows.csv" --out "$renders/rows.png"
tail -n 1 "$renders/rows.csv" | grep -qE '^300,0,[0-9.e+-]+$'
echo "sanitize: ThreadSanitizer found nothing"
