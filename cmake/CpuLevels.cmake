# The four CPU levels segtrace ships for, their compiler flags, the one function that builds a level, and the one that
# makes a program's build for each.
#
# Every level is optimised, 32-bit, and keeps IEEE semantics: no contraction of
# a*b+c into a fused operation, no -ffast-math or any flag that reassociates or
# drops special cases.  These flags shape results, so everything compiled
# against a level's headers gets them (the estimator and the pass are
# templates, compiled where they are used).
set(SEGTRACE_COMMON_FLAGS
    -O2
    -ffp-contract=off   # a*b+c rounds twice, as written, on every level
)

set(SEGTRACE_LEVELS sse sse2 sse3 sse3-alt)
# The native tools' build has one level of its own: x86-64 (SSE2 is part of it).
if(SEGTRACE_NATIVE_TOOLS)
    set(SEGTRACE_LEVELS x86-64)
endif()

set(SEGTRACE_FLAGS_sse
    -march=pentium3     # SSE only: single precision in SSE registers
    -mfpmath=sse        # floats use SSE; doubles fall back to the x87 (extended precision)
)
set(SEGTRACE_FLAGS_sse2
    -march=pentium4     # SSE2: doubles in SSE registers too, rounded as IEEE double
    -mfpmath=sse        # keep all scalar arithmetic off the x87
)
set(SEGTRACE_FLAGS_sse3
    -march=prescott     # SSE3 instruction set
    -mfpmath=sse        # keep all scalar arithmetic off the x87
)
set(SEGTRACE_FLAGS_sse3-alt
    -march=prescott     # same SSE3 instruction set as sse3 ...
    -mtune=core2        # ... scheduled for another pipeline
    -mfpmath=sse        # keep all scalar arithmetic off the x87
)
set(SEGTRACE_FLAGS_x86-64
    -march=x86-64       # the 64-bit baseline: SSE2, so floats and doubles round as on the sse2 level
    -mfpmath=sse        # (the default here) all scalar arithmetic in SSE registers
)

# Code generation only, no effect on any result; private to the program's own
# libraries and executables.  Each stays because it pays in measured CPU time
# (bench/floor_ratio.py; the figures are in docs/performance.md):
set(SEGTRACE_CODEGEN_FLAGS_sse
    -mtune=generic      # tuning for today's processors rather than the Pentium III's
    -fno-plt            # rand, sincosf and SDL_MapRGB called through the GOT, without a PLT jump per call
    -maccumulate-outgoing-args  # call arguments stored into a reserved area rather than pushed and popped
)
set(SEGTRACE_CODEGEN_FLAGS_sse2 -fno-plt)
set(SEGTRACE_CODEGEN_FLAGS_sse3 -fno-plt)
set(SEGTRACE_CODEGEN_FLAGS_sse3-alt -fno-plt)
set(SEGTRACE_CODEGEN_FLAGS_x86-64 -fno-plt)

include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# segtrace_add_level(LEVEL) defines, for one CPU level, one target per layer
# (see Layers.cmake) and:
#   segtrace-<LEVEL>       the window program
# The programs, tools, tests and benchmarks on top link the layers they use.
function(segtrace_add_level LEVEL)
    set(level_flags ${SEGTRACE_COMMON_FLAGS} ${SEGTRACE_FLAGS_${LEVEL}})
    set(codegen ${SEGTRACE_CODEGEN_FLAGS_${LEVEL}})

    add_library(segtrace_common_${LEVEL} INTERFACE)
    target_include_directories(segtrace_common_${LEVEL} INTERFACE ${CMAKE_BINARY_DIR}/layers/common)
    target_compile_options(segtrace_common_${LEVEL} INTERFACE ${level_flags})

    foreach(layer SCENE IMAGE WINDOW RENDER PRESENTER CLI)
        string(TOLOWER ${layer} name)
        segtrace_sources(sources ${SEGTRACE_${layer}_SOURCES})
        add_library(segtrace_${name}_${LEVEL} STATIC ${sources})
        target_include_directories(segtrace_${name}_${LEVEL} PUBLIC ${CMAKE_BINARY_DIR}/layers/${name})
        target_compile_options(segtrace_${name}_${LEVEL} PRIVATE ${codegen})
    endforeach()
    target_link_libraries(segtrace_scene_${LEVEL} PUBLIC segtrace_common_${LEVEL})
    target_link_libraries(segtrace_image_${LEVEL} PUBLIC segtrace_common_${LEVEL})
    target_link_libraries(segtrace_window_${LEVEL} PUBLIC segtrace_scene_${LEVEL} segtrace_image_${LEVEL})
    target_link_libraries(segtrace_render_${LEVEL} PUBLIC segtrace_window_${LEVEL} segtrace_scene_${LEVEL}
                          segtrace_image_${LEVEL} Threads::Threads)
    target_link_libraries(segtrace_presenter_${LEVEL} PUBLIC segtrace_image_${LEVEL} PkgConfig::SDL)
    target_link_libraries(segtrace_cli_${LEVEL} PUBLIC segtrace_render_${LEVEL})

    # The window programs are the 32-bit levels' alone.
    if(NOT SEGTRACE_NATIVE_TOOLS)
        segtrace_sources(app ${SEGTRACE_APP_SOURCES})
        add_executable(segtrace-${LEVEL} ${app})
        target_link_libraries(segtrace-${LEVEL} PRIVATE segtrace_window_${LEVEL} segtrace_presenter_${LEVEL})
        target_compile_options(segtrace-${LEVEL} PRIVATE ${codegen})
    endif()
endfunction()

# segtrace_add_program_builds(NAME MAKER): a program's builds, each made by the function MAKER(TARGET LEVEL):
# NAME-LEVEL for every level and NAME itself as the SSE2 build, or in the native tools' build NAME alone, the x86-64
# build (it has no per-level builds).
function(segtrace_add_program_builds NAME MAKER)
    if(SEGTRACE_NATIVE_TOOLS)
        cmake_language(CALL ${MAKER} ${NAME} x86-64)
    else()
        foreach(level IN LISTS SEGTRACE_LEVELS)
            cmake_language(CALL ${MAKER} ${NAME}-${level} ${level})
        endforeach()
        cmake_language(CALL ${MAKER} ${NAME} sse2)
    endif()
endfunction()
