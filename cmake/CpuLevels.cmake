# The four CPU levels segtrace ships for, and the one function that builds a level.
#
# Every level is optimised, 32-bit, and keeps IEEE semantics: no contraction of
# a*b+c into a fused operation, no -ffast-math or any flag that reassociates or
# drops special cases.
set(SEGTRACE_COMMON_FLAGS
    -O2
    -ffp-contract=off   # a*b+c rounds twice, as written, on every level
    # Code generation only, no effect on any result:
    -fno-pie            # 32-bit position-independent code spends a register and pc thunks on every constant
    -fno-plt            # call rand, sincosf and SDL_MapRGB through the GOT, without a PLT jump per call
    -fno-builtin-sincosf  # sincosf writes straight into the estimator's aligned slots, not into temporaries
    -maccumulate-outgoing-args  # call arguments are stored into a reserved area, never pushed and popped
    -falign-loops=1 -falign-jumps=1 -falign-labels=1  # no padding instructions run on the way into loops
)
# Executables linking the core are not position independent either (it is compiled with -fno-pie).
set(SEGTRACE_COMMON_LINK_FLAGS -no-pie)

set(SEGTRACE_LEVELS sse sse2 sse3 sse3-alt)

set(SEGTRACE_FLAGS_sse
    -march=pentium3     # SSE only: single precision in SSE registers
    -mtune=generic      # the Pentium III's own tuning spends more instructions on the same code (moves through registers)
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

# segtrace_add_level(LEVEL) defines, for one CPU level:
#   segtrace_core_<LEVEL>       the SDL-free core (scene/ and render/ without the presenter)
#   segtrace_presenter_<LEVEL>  the presenter, on top of SDL
#   segtrace-<LEVEL>            the window program
function(segtrace_add_level LEVEL)
    set(flags ${SEGTRACE_COMMON_FLAGS} ${SEGTRACE_FLAGS_${LEVEL}})

    add_library(segtrace_core_${LEVEL} STATIC ${SEGTRACE_CORE_SOURCES})
    target_include_directories(segtrace_core_${LEVEL} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(segtrace_core_${LEVEL} PUBLIC ${flags})
    target_link_options(segtrace_core_${LEVEL} PUBLIC ${SEGTRACE_COMMON_LINK_FLAGS})

    add_library(segtrace_presenter_${LEVEL} STATIC ${SEGTRACE_PRESENTER_SOURCES})
    target_link_libraries(segtrace_presenter_${LEVEL} PUBLIC segtrace_core_${LEVEL} PkgConfig::SDL)

    add_executable(segtrace-${LEVEL} ${SEGTRACE_APP_SOURCES})
    target_link_libraries(segtrace-${LEVEL} PRIVATE segtrace_presenter_${LEVEL})
endfunction()
