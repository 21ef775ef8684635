/* Preloaded heap-allocation counter: tells the program's own allocations apart from those SDL makes inside its calls. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <SDL.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define SEAM_NAME "alloc_count_seam"
#include "seam_support.h"

/* Every allocation (malloc, calloc, realloc, the aligned ones, and so operator new) is counted either as made
 * inside one of the SDL functions the frame loop calls, or outside them: by the program's own code and the
 * standard library working for it.  Preload this library first so that its SDL wrappers enclose every other
 * seam's.
 *   SEGTRACE_ALLOC_LOG      file that gets one line "frame N outside A inside S" after each listed SDL_Flip,
 *                           and "exit outside A inside S" when the process ends; counts are totals since start
 *   SEGTRACE_ALLOC_FRAMES   comma-separated frame numbers to report (default 1,10,50)
 */

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

static unsigned long outsideSdl, insideSdl;
static int sdlDepth, reporting;

static void counted(void) {
    if (reporting) return;
    if (sdlDepth > 0) {
        ++insideSdl;
    } else {
        ++outsideSdl;
    }
}

void* malloc(size_t size) {
    counted();
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
    counted();
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
    counted();
    return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
    counted();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    counted();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
    counted();
    void* block = __libc_memalign(alignment, size);
    if (!block) return ENOMEM;
    *result = block;
    return 0;
}

static void report(const char* what, unsigned long frame) {
    const char* path = getenv("SEGTRACE_ALLOC_LOG");
    if (!path) return;
    reporting = 1;
    FILE* f = fopen(path, "a");
    if (f) {
        if (frame) {
            fprintf(f, "%s %lu outside %lu inside %lu\n", what, frame, outsideSdl, insideSdl);
        } else {
            fprintf(f, "%s outside %lu inside %lu\n", what, outsideSdl, insideSdl);
        }
        fclose(f);
    }
    reporting = 0;
}

static int isReportFrame(unsigned long frame) {
    const char* list = getenv("SEGTRACE_ALLOC_FRAMES");
    return frameListed(list ? list : "1,10,50", frame);
}

__attribute__((destructor)) static void reportAtExit(void) { report("exit", 0); }

/* The SDL calls of the program; each counts as SDL's for as long as it runs. */
#define ENCLOSE(call) \
    do {              \
        ++sdlDepth;   \
        call;         \
        --sdlDepth;   \
    } while (0)

int SDL_Init(Uint32 flags) {
    static int (*real)(Uint32);
    if (!real) real = (int (*)(Uint32))realSymbol("SDL_Init");
    int result;
    ENCLOSE(result = real(flags));
    return result;
}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
    static SDL_Surface* (*real)(int, int, int, Uint32);
    if (!real) real = (SDL_Surface * (*)(int, int, int, Uint32)) realSymbol("SDL_SetVideoMode");
    SDL_Surface* result;
    ENCLOSE(result = real(width, height, bpp, flags));
    return result;
}

void SDL_Quit(void) {
    static void (*real)(void);
    if (!real) real = (void (*)(void))realSymbol("SDL_Quit");
    ENCLOSE(real());
}

int SDL_PollEvent(SDL_Event* event) {
    static int (*real)(SDL_Event*);
    if (!real) real = (int (*)(SDL_Event*))realSymbol("SDL_PollEvent");
    int result;
    ENCLOSE(result = real(event));
    return result;
}

Uint8 SDL_GetMouseState(int* x, int* y) {
    static Uint8 (*real)(int*, int*);
    if (!real) real = (Uint8(*)(int*, int*))realSymbol("SDL_GetMouseState");
    Uint8 result;
    ENCLOSE(result = real(x, y));
    return result;
}

void SDL_WM_SetCaption(const char* title, const char* icon) {
    static void (*real)(const char*, const char*);
    if (!real) real = (void (*)(const char*, const char*))realSymbol("SDL_WM_SetCaption");
    ENCLOSE(real(title, icon));
}

int SDL_LockSurface(SDL_Surface* surface) {
    static int (*real)(SDL_Surface*);
    if (!real) real = (int (*)(SDL_Surface*))realSymbol("SDL_LockSurface");
    int result;
    ENCLOSE(result = real(surface));
    return result;
}

void SDL_UnlockSurface(SDL_Surface* surface) {
    static void (*real)(SDL_Surface*);
    if (!real) real = (void (*)(SDL_Surface*))realSymbol("SDL_UnlockSurface");
    ENCLOSE(real(surface));
}

Uint32 SDL_MapRGB(const SDL_PixelFormat* format, Uint8 r, Uint8 g, Uint8 b) {
    static Uint32 (*real)(const SDL_PixelFormat*, Uint8, Uint8, Uint8);
    if (!real) real = (Uint32(*)(const SDL_PixelFormat*, Uint8, Uint8, Uint8))realSymbol("SDL_MapRGB");
    Uint32 result;
    ENCLOSE(result = real(format, r, g, b));
    return result;
}

int SDL_Flip(SDL_Surface* screen) {
    static int (*real)(SDL_Surface*);
    static unsigned long frame;
    if (!real) real = (int (*)(SDL_Surface*))realSymbol("SDL_Flip");
    int result;
    ENCLOSE(result = real(screen));
    ++frame;
    if (isReportFrame(frame)) report("frame", frame);
    return result;
}
