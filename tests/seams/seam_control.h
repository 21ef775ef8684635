/* What a test that links the seam library (segtrace_seams.c) reads from it in-process. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* The program's own SDL_LockSurface and SDL_UnlockSurface calls since start (SDL's calls for itself excluded). */
struct SeamLockCounts {
    unsigned long locks;
    unsigned long failed;   /* refused because of SEGTRACE_SEAM_FAIL_LOCK */
    unsigned long unlocks;
};

struct SeamLockCounts segtraceSeamLockCounts(void);

#ifdef __cplusplus
}
#endif
