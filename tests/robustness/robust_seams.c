/* Preloaded robustness seams: event floods through SDL's queue, a scripted quit, failing locks, a frame clock. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define SEAM_NAME "robust_seams"
#include "seam_support.h"

/* Switched on by environment variables that only this library reads:
 *   SEGTRACE_ROBUST_INJECT        "F=KIND,F=KIND,...": in the event drain that follows the F-th SDL_Flip, every
 *                                 SDL_PollEvent first pushes one synthetic event with SDL_PushEvent, so the whole
 *                                 flood passes through SDL's queue without overflowing it.  KIND is
 *                                   all      SEGTRACE_ROBUST_INJECT_COUNT events of every type except SDL_NOEVENT and
 *                                            SDL_QUIT, interleaved; key events never carry Escape; mouse motion
 *                                            cycles through the four sign pairs of xrel, yrel = +-32767, which
 *                                            cancel out every four motions
 *                                   motion   SEGTRACE_ROBUST_INJECT_COUNT mouse motions only, as in "all"
 *                                   outward  SEGTRACE_ROBUST_INJECT_COUNT mouse motions of xrel = yrel = +32767
 *   SEGTRACE_ROBUST_INJECT_COUNT  events per type and flood (default 100000)
 *   SEGTRACE_ROBUST_EVENT_LOG     at exit, writes what SDL_PollEvent handed to the program: "type T N" per event
 *                                 type, "frames N", "max-frame-events N", "injected N"
 *   SEGTRACE_ROBUST_QUIT_AFTER    after the N-th SDL_Flip, an Escape key press is pushed onto SDL's queue
 *   SEGTRACE_ROBUST_ASYNC_BLIT    SDL_SetVideoMode is also asked for SDL_ASYNCBLIT; SDL's X11 driver grants it with
 *                                 shared memory on more than one processor, and the screen must then be locked
 *   SEGTRACE_ROBUST_FAIL_LOCK     every odd-numbered SDL_LockSurface call of the program fails without locking
 *   SEGTRACE_ROBUST_LOCK_LOG      one line per SDL_Flip: "frame N locks L failed F unlocks U mustlock M sum S",
 *                                 counts since the previous flip and a checksum of the screen's pixels
 *   SEGTRACE_ROBUST_FRAME_CLOCK   N: clock() no longer measures processor time but counts frames: it reads
 *                                 1 000 001 ticks per SDL_Flip for the first N flips and then stands still, so
 *                                 the caption changes in frames 2 to N + 1 and never again, however slow the run
 */

static unsigned long flips;

/* ---- event floods ------------------------------------------------------------------------------------------- */

enum FloodKind { FLOOD_NONE, FLOOD_ALL, FLOOD_MOTION, FLOOD_OUTWARD };

static enum FloodKind floodAfterFlip(unsigned long frame) {
    const char* list = getenv("SEGTRACE_ROBUST_INJECT");
    if (!list) return FLOOD_NONE;
    while (*list) {
        char* end;
        unsigned long value = strtoul(list, &end, 10);
        if (end == list || *end != '=') return FLOOD_NONE;
        const char* kind = end + 1;
        size_t length = strcspn(kind, ",");
        if (value == frame) {
            if (length == 3 && strncmp(kind, "all", 3) == 0) return FLOOD_ALL;
            if (length == 6 && strncmp(kind, "motion", 6) == 0) return FLOOD_MOTION;
            if (length == 7 && strncmp(kind, "outward", 7) == 0) return FLOOD_OUTWARD;
            fprintf(stderr, "robust_seams: unknown flood kind in %s\n", getenv("SEGTRACE_ROBUST_INJECT"));
            abort();
        }
        list = kind + length;
        if (*list == ',') ++list;
    }
    return FLOOD_NONE;
}

static unsigned long floodCount(void) {
    const char* count = getenv("SEGTRACE_ROBUST_INJECT_COUNT");
    return count ? strtoul(count, NULL, 10) : 100000ul;
}

/* The event types of a full flood: all of SDL 1.2's but SDL_NOEVENT (0) and SDL_QUIT (12). */
static const Uint8 FLOOD_TYPES[] = {
    SDL_ACTIVEEVENT, SDL_KEYDOWN, SDL_KEYUP, SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP,
    SDL_JOYAXISMOTION, SDL_JOYBALLMOTION, SDL_JOYHATMOTION, SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP, SDL_SYSWMEVENT,
    SDL_EVENT_RESERVEDA, SDL_EVENT_RESERVEDB, SDL_VIDEORESIZE, SDL_VIDEOEXPOSE, SDL_EVENT_RESERVED2,
    SDL_EVENT_RESERVED3, SDL_EVENT_RESERVED4, SDL_EVENT_RESERVED5, SDL_EVENT_RESERVED6, SDL_EVENT_RESERVED7,
    SDL_USEREVENT, SDL_USEREVENT + 1, SDL_USEREVENT + 2, SDL_USEREVENT + 3, SDL_USEREVENT + 4, SDL_USEREVENT + 5,
    SDL_USEREVENT + 6, SDL_NUMEVENTS - 1,
};
#define FLOOD_TYPE_COUNT (sizeof FLOOD_TYPES / sizeof FLOOD_TYPES[0])

static enum FloodKind floodKind;
static unsigned long floodRemaining;
static unsigned long floodIndex;
static unsigned long injectedTotal;

/* The i-th event of a flood, with extreme field values wherever a field has a range. */
static void floodEvent(enum FloodKind kind, unsigned long i, SDL_Event* event) {
    static const Sint16 SIGNS[4][2] = {{32767, 32767}, {-32767, -32767}, {32767, -32767}, {-32767, 32767}};
    memset(event, 0, sizeof *event);
    if (kind == FLOOD_OUTWARD) {
        event->type = SDL_MOUSEMOTION;
        event->motion.state = SDL_BUTTON(SDL_BUTTON_LEFT);
        event->motion.x = 65535;
        event->motion.y = 65535;
        event->motion.xrel = 32767;
        event->motion.yrel = 32767;
        return;
    }
    const unsigned long round = kind == FLOOD_MOTION ? i : i / FLOOD_TYPE_COUNT;
    event->type = kind == FLOOD_MOTION ? SDL_MOUSEMOTION : FLOOD_TYPES[i % FLOOD_TYPE_COUNT];
    switch (event->type) {
    case SDL_ACTIVEEVENT:
        event->active.gain = (Uint8)(round & 1);
        event->active.state = (Uint8)(1 + round % 7);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        /* Every key symbol but Escape, in turn. */
        unsigned long sym = 1 + round % (SDLK_LAST - 2);
        if (sym >= SDLK_ESCAPE) ++sym;
        event->key.state = event->type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event->key.keysym.sym = (SDLKey)sym;
        event->key.keysym.scancode = (Uint8)round;
        event->key.keysym.mod = (SDLMod)(round & 0xffff);
        event->key.keysym.unicode = (Uint16)round;
        break;
    }
    case SDL_MOUSEMOTION:
        event->motion.state = (Uint8)round;
        event->motion.x = (Uint16)(round & 1 ? 65535 : 0);
        event->motion.y = (Uint16)(round & 2 ? 65535 : 0);
        event->motion.xrel = SIGNS[round % 4][0];
        event->motion.yrel = SIGNS[round % 4][1];
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event->button.button = (Uint8)(1 + round % 255);
        event->button.state = event->type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event->button.x = 65535;
        event->button.y = 65535;
        break;
    case SDL_JOYAXISMOTION:
        event->jaxis.which = (Uint8)round;
        event->jaxis.axis = (Uint8)round;
        event->jaxis.value = round & 1 ? 32767 : -32768;
        break;
    case SDL_JOYBALLMOTION:
        event->jball.xrel = 32767;
        event->jball.yrel = -32768;
        break;
    case SDL_JOYHATMOTION:
        event->jhat.value = (Uint8)round;
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        event->jbutton.button = (Uint8)round;
        event->jbutton.state = event->type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        break;
    case SDL_SYSWMEVENT: {
        /* SDL's queue copies the message a window-manager event points to, so it must point to one. */
        static SDL_SysWMmsg message;
        SDL_VERSION(&message.version);
        message.subsystem = SDL_SYSWM_X11;
        event->syswm.msg = &message;
        break;
    }
    case SDL_VIDEORESIZE:
        event->resize.w = round & 1 ? 0x7fffffff : 0;
        event->resize.h = round & 1 ? -1 : 1;
        break;
    default:
        if (event->type >= SDL_USEREVENT) {
            event->user.code = (int)round;
            event->user.data1 = (void*)(uintptr_t)0xdeadbeefu;   /* never dereferenced by anyone */
            event->user.data2 = NULL;
        }
        break;
    }
}

/* ---- what the program was handed ---------------------------------------------------------------------------- */

static unsigned long eventsByType[256];
static unsigned long eventsThisFrame;
static unsigned long maxFrameEvents;

int SDL_PollEvent(SDL_Event* event) {
    static int (*realPoll)(SDL_Event*);
    static int (*realPush)(SDL_Event*);
    if (!realPoll) {
        realPoll = (int (*)(SDL_Event*))realSymbol("SDL_PollEvent");
        realPush = (int (*)(SDL_Event*))realSymbol("SDL_PushEvent");
    }
    if (floodRemaining > 0) {
        SDL_Event synthetic;
        floodEvent(floodKind, floodIndex, &synthetic);
        if (realPush(&synthetic) == 0) {
            ++floodIndex;
            --floodRemaining;
            ++injectedTotal;
        }
    }
    int result = realPoll(event);
    if (result && event) {
        ++eventsByType[event->type];
        ++eventsThisFrame;
    }
    return result;
}

__attribute__((destructor)) static void writeEventLog(void) {
    const char* path = getenv("SEGTRACE_ROBUST_EVENT_LOG");
    if (!path) return;
    FILE* f = fopen(path, "w");
    if (!f) return;
    for (int type = 0; type < 256; ++type) {
        if (eventsByType[type]) fprintf(f, "type %d %lu\n", type, eventsByType[type]);
    }
    fprintf(f, "frames %lu\nmax-frame-events %lu\ninjected %lu\n", flips, maxFrameEvents, injectedTotal);
    fclose(f);
}

/* ---- surface locking ---------------------------------------------------------------------------------------- */

static unsigned long lockCalls, lockFailures, unlockCalls;

/* Whether the caller is SDL itself (SDL_SetVideoMode clears the new screen through SDL_FillRect, which locks it):
 * only the program's own locks are counted and refused. */
static int calledBySdl(void* returnAddress) {
    Dl_info info;
    return dladdr(returnAddress, &info) && info.dli_fname && strstr(info.dli_fname, "libSDL") != NULL;
}

int SDL_LockSurface(SDL_Surface* surface) {
    static int (*realLock)(SDL_Surface*);
    static unsigned long calls;
    if (!realLock) realLock = (int (*)(SDL_Surface*))realSymbol("SDL_LockSurface");
    if (calledBySdl(__builtin_return_address(0))) return realLock(surface);
    ++lockCalls;
    if (getenv("SEGTRACE_ROBUST_FAIL_LOCK") && (++calls & 1)) {
        ++lockFailures;
        SDL_SetError("robust_seams: lock refused");
        return -1;
    }
    return realLock(surface);
}

void SDL_UnlockSurface(SDL_Surface* surface) {
    static void (*realUnlock)(SDL_Surface*);
    if (!realUnlock) realUnlock = (void (*)(SDL_Surface*))realSymbol("SDL_UnlockSurface");
    if (!calledBySdl(__builtin_return_address(0))) ++unlockCalls;
    realUnlock(surface);
}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
    static SDL_Surface* (*realSetVideoMode)(int, int, int, Uint32);
    if (!realSetVideoMode) realSetVideoMode = (SDL_Surface * (*)(int, int, int, Uint32)) realSymbol("SDL_SetVideoMode");
    if (getenv("SEGTRACE_ROBUST_ASYNC_BLIT")) flags |= SDL_ASYNCBLIT;
    return realSetVideoMode(width, height, bpp, flags);
}

/* FNV-1a over the visible 32-bit pixels, row by row. */
static uint32_t pixelChecksum(const SDL_Surface* surface) {
    uint32_t hash = 2166136261u;
    for (int y = 0; y < surface->h; ++y) {
        const uint8_t* row = (const uint8_t*)surface->pixels + (size_t)y * surface->pitch;
        for (int i = 0; i < surface->w * 4; ++i) hash = (hash ^ row[i]) * 16777619u;
    }
    return hash;
}

/* ---- time ------------------------------------------------------------------------------------------------- */

clock_t clock(void) {
    static clock_t (*realClock)(void);
    if (!realClock) realClock = (clock_t (*)(void))realSymbol("clock");
    const char* frames = getenv("SEGTRACE_ROBUST_FRAME_CLOCK");
    if (!frames) return realClock();
    const unsigned long running = strtoul(frames, NULL, 10);
    return (clock_t)(1000001ul * (flips < running ? flips : running));
}

/* ---- the frame boundary ------------------------------------------------------------------------------------- */

int SDL_Flip(SDL_Surface* screen) {
    static int (*realFlip)(SDL_Surface*);
    static FILE* lockLog;
    if (!realFlip) realFlip = (int (*)(SDL_Surface*))realSymbol("SDL_Flip");

    const char* lockLogPath = getenv("SEGTRACE_ROBUST_LOCK_LOG");
    if (lockLogPath) {
        if (!lockLog) lockLog = fopen(lockLogPath, "w");
        if (lockLog) {
            fprintf(lockLog, "frame %lu locks %lu failed %lu unlocks %lu mustlock %d sum %08x\n", flips + 1,
                    lockCalls, lockFailures, unlockCalls, SDL_MUSTLOCK(screen) ? 1 : 0, pixelChecksum(screen));
            fflush(lockLog);
        }
        lockCalls = lockFailures = unlockCalls = 0;
    }

    int result = realFlip(screen);
    ++flips;
    if (eventsThisFrame > maxFrameEvents) maxFrameEvents = eventsThisFrame;
    eventsThisFrame = 0;

    floodKind = floodAfterFlip(flips);
    if (floodKind != FLOOD_NONE) {
        floodIndex = 0;
        floodRemaining = floodCount() * (floodKind == FLOOD_ALL ? FLOOD_TYPE_COUNT : 1);
    }

    const char* quitAfter = getenv("SEGTRACE_ROBUST_QUIT_AFTER");
    if (quitAfter && strtoul(quitAfter, NULL, 10) == flips) {
        SDL_Event escape;
        memset(&escape, 0, sizeof escape);
        escape.type = SDL_KEYDOWN;
        escape.key.state = SDL_PRESSED;
        escape.key.keysym.sym = SDLK_ESCAPE;
        SDL_PushEvent(&escape);
    }
    return result;
}
