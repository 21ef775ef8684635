/* Test seams preloaded into the real executables: pause at frames, refuse a video mode, shift clock(), log captions, quit. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <SDL.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#define SEAM_NAME "sdl_seams"
#include "seam_support.h"

/* Every seam is switched on by an environment variable that only this library reads:
 *   SEGTRACE_SEAM_DIR            folder for the pause handshake (paused-N / resume-N files)
 *   SEGTRACE_SEAM_PAUSE_FRAMES   comma-separated frame numbers; after the N-th SDL_Flip the
 *                                process writes DIR/paused-N and waits for DIR/resume-N
 *   SEGTRACE_SEAM_FAIL_VIDEO     when set, SDL_SetVideoMode fails with SEGTRACE_SEAM_FAIL_VIDEO as SDL's error text
 *   SEGTRACE_SEAM_CLOCK_START    clock() is shifted so that its first reading is this value (wraps at 32 bits)
 *   SEGTRACE_SEAM_CAPTION_LOG    every SDL_WM_SetCaption call appends one line "<clock>\t<flips>\t<title>\t<icon>"
 *                                to this file: the (shifted) clock() reading and the number of SDL_Flip calls so far
 *   SEGTRACE_SEAM_QUIT_AFTER     a positive N: the program sees an SDL_QUIT in frame N's event phase (the first
 *                                SDL_PollEvent after N - 1 SDL_Flip calls), so exactly N frames run
 */

/* SDL_Flip calls completed so far. */
static unsigned long flipCount;

static void pauseAt(unsigned long frame) {
    const char* dir = getenv("SEGTRACE_SEAM_DIR");
    if (!dir) return;
    char paused[4096], resume[4096];
    snprintf(paused, sizeof paused, "%s/paused-%lu", dir, frame);
    snprintf(resume, sizeof resume, "%s/resume-%lu", dir, frame);
    FILE* f = fopen(paused, "w");
    if (f) fclose(f);
    /* Waits at most two minutes so that a test that died does not leave the program hanging. */
    for (int i = 0; i < 24000 && access(resume, F_OK) != 0; ++i) usleep(5000);
}

int SDL_Flip(SDL_Surface* screen) {
    static int (*realFlip)(SDL_Surface*);
    if (!realFlip) realFlip = (int (*)(SDL_Surface*))realSymbol("SDL_Flip");
    int result = realFlip(screen);
    ++flipCount;
    if (frameListed(getenv("SEGTRACE_SEAM_PAUSE_FRAMES"), flipCount)) pauseAt(flipCount);
    return result;
}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
    static SDL_Surface* (*realSetVideoMode)(int, int, int, Uint32);
    const char* failure = getenv("SEGTRACE_SEAM_FAIL_VIDEO");
    if (failure) {
        SDL_SetError("%s", failure);
        return NULL;
    }
    if (!realSetVideoMode) realSetVideoMode = (SDL_Surface * (*)(int, int, int, Uint32)) realSymbol("SDL_SetVideoMode");
    return realSetVideoMode(width, height, bpp, flags);
}

clock_t clock(void) {
    static clock_t (*realClock)(void);
    static int shifted;
    static uint32_t offset;
    if (!realClock) realClock = (clock_t (*)(void))realSymbol("clock");
    uint32_t now = (uint32_t)realClock();
    const char* start = getenv("SEGTRACE_SEAM_CLOCK_START");
    if (!start) return (clock_t)now;
    if (!shifted) {
        offset = (uint32_t)strtoul(start, NULL, 0) - now;
        shifted = 1;
    }
    return (clock_t)(int32_t)(now + offset);
}

void SDL_WM_SetCaption(const char* title, const char* icon) {
    static void (*realSetCaption)(const char*, const char*);
    if (!realSetCaption) realSetCaption = (void (*)(const char*, const char*))realSymbol("SDL_WM_SetCaption");
    const char* log = getenv("SEGTRACE_SEAM_CAPTION_LOG");
    if (log) {
        FILE* f = fopen(log, "a");
        if (f) {
            fprintf(f, "%ld\t%lu\t%s\t%s\n", (long)clock(), flipCount, title ? title : "", icon ? icon : "");
            fclose(f);
        }
    }
    realSetCaption(title, icon);
}

/* SEGTRACE_SEAM_QUIT_AFTER: read once; 0 means unset (or not a positive number) and costs one test per poll. */
int SDL_PollEvent(SDL_Event* event) {
    static int (*realPollEvent)(SDL_Event*);
    static int settingRead;
    static unsigned long quitAfter;
    static int quitSent;
    if (!realPollEvent) realPollEvent = (int (*)(SDL_Event*))realSymbol("SDL_PollEvent");
    if (!settingRead) {
        const char* value = getenv("SEGTRACE_SEAM_QUIT_AFTER");
        char* end = NULL;
        if (value && *value) {
            quitAfter = strtoul(value, &end, 10);
            if (*end != '\0' || value[0] == '-') quitAfter = 0;
        }
        settingRead = 1;
    }
    if (quitAfter != 0 && !quitSent && flipCount + 1 == quitAfter) {
        /* Queued like a window close, behind whatever events are already waiting. */
        SDL_Event quit;
        memset(&quit, 0, sizeof quit);
        quit.type = SDL_QUIT;
        if (SDL_PushEvent(&quit) == 0) quitSent = 1;
    }
    return realPollEvent(event);
}
