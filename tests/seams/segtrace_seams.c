/* The test seams of the real executables: one library, preloaded (or linked first), owning each wrapped function.
 *
 * Every feature is off until its environment variable is set; the variables are read once, when the library is
 * loaded, except SEGTRACE_SEAM_FAIL_LOCK, which is read at each lock so that an in-process test can switch it.
 * Frames are counted by SDL_Flip calls: "after frame N" is after the N-th SDL_Flip, "frame N" (its event phase)
 * is the time between the (N-1)-th and the N-th SDL_Flip.
 *
 * Frames and input
 *   SEGTRACE_SEAM_DIR            folder of the pause handshake files
 *   SEGTRACE_SEAM_PAUSE_FRAMES   comma-separated frame numbers: after frame N the process writes DIR/paused-N and
 *                                waits (at most two minutes) for DIR/resume-N
 *   SEGTRACE_SEAM_QUIT_AFTER     N >= 1: the event phase of frame N hands the program one SDL_QUIT event, so it
 *                                renders, presents and flips exactly N frames (works with any video driver)
 *   SEGTRACE_SEAM_INJECT         "F=KIND,F=KIND,...": in the event phase of frame F + 1 every SDL_PollEvent first
 *                                pushes one synthetic event with SDL_PushEvent, so the whole flood passes through
 *                                SDL's queue without overflowing it.  KIND is
 *                                  all      SEGTRACE_SEAM_INJECT_COUNT events of every type but SDL_NOEVENT and
 *                                           SDL_QUIT, interleaved; key events never carry Escape; mouse motion
 *                                           cycles through the four sign pairs of xrel, yrel = +-32767, which
 *                                           cancel out every four motions
 *                                  motion   SEGTRACE_SEAM_INJECT_COUNT mouse motions only, as in "all"
 *                                  outward  SEGTRACE_SEAM_INJECT_COUNT motions of xrel = yrel = +32767, left held
 *   SEGTRACE_SEAM_INJECT_COUNT   events per type and flood (default 100000)
 *   SEGTRACE_SEAM_EVENT_LOG      at exit, what SDL_PollEvent handed the program: "type T N" per event type, then
 *                                "frames N", "max-frame-events N", "injected N"
 *   SEGTRACE_SEAM_MOTION_LOG     one line "F XREL YREL BUTTONS" per mouse motion handed to the program: its frame,
 *                                its relative motion and the SDL_GetMouseState result the program read after it
 *                                (before its next SDL_PollEvent), -1 when it read none
 *
 * Window, time and caption
 *   SEGTRACE_SEAM_FAIL_VIDEO     SDL_SetVideoMode fails with this text as SDL's error
 *   SEGTRACE_SEAM_ASYNC_BLIT     SDL_SetVideoMode is also asked for SDL_ASYNCBLIT; SDL's X11 driver grants it with
 *                                shared memory on more than one processor, and the screen must then be locked
 *   SEGTRACE_SEAM_FRAME_CLOCK    N: clock() counts frames instead of processor time, 1 000 001 ticks per flip for
 *                                the first N flips and then none, so the caption changes in frames 2 to N + 1 only
 *   SEGTRACE_SEAM_CLOCK_START    clock() is shifted so that its first reading is this value (wrapping at 32 bits);
 *                                applies to the frame clock too
 *   SEGTRACE_SEAM_CAPTION_LOG    each SDL_WM_SetCaption appends "<clock>\t<flips>\t<title>\t<icon>": the (shifted)
 *                                clock() reading and the number of SDL_Flip calls so far
 *
 * Surface locks (only the program's own calls count; SDL locking its surfaces for itself is left alone)
 *   SEGTRACE_SEAM_FAIL_LOCK      "odd": every odd-numbered lock fails without locking; "all": every lock fails
 *   SEGTRACE_SEAM_LOCK_LOG       one line per SDL_Flip, "frame N locks L failed F unlocks U mustlock M sum S":
 *                                counts since the previous flip and the FNV-1a checksum of the screen's pixels
 *   segtraceSeamLockCounts()     the totals since start, for tests that link this library (seam_control.h)
 *
 * Files
 *   SEGTRACE_SEAM_SLOW_MKSTEMP   N: each mkstemp first creates its file, then sleeps N milliseconds before it
 *                                returns, so that a signal can be sent while a temporary file exists but its
 *                                creator has not yet taken note of it
 *
 * Heap allocations
 *   SEGTRACE_SEAM_ALLOC_LOG      after each listed frame "frame N outside A inside S", and "exit outside A inside S"
 *                                at exit: allocations (malloc, calloc, realloc, the aligned ones, so operator new)
 *                                since start, made outside every SDL call of the program or inside one
 *   SEGTRACE_SEAM_ALLOC_FRAMES   comma-separated frames to report (default 1,10,50)
 *   SEGTRACE_SEAM_ALLOC_MARKS    set: each SIGUSR1 the process takes makes the next SDL_Flip report
 *                                "mark M frame N outside A inside S" (M counting from 1), so that a test can count
 *                                what the frames between two marks allocated, whatever their numbers
 *   SEGTRACE_SEAM_ALLOC_MAIN     set: only the main thread's allocations are counted (not a render thread's)
 *
 * The allocation functions forward to the next definition (the C library's, or a memory checker's replacement),
 * so the library can be preloaded under valgrind too.
 */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include "fnv1a.h"
#include "seam_control.h"

/* ---- the wrapped definitions ---------------------------------------------------------------------------------- */

static void* realSymbol(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        fprintf(stderr, "segtrace_seams: cannot find %s\n", name);
        abort();
    }
    return symbol;
}

/* Declares real_NAME, the next definition of NAME, looked up on first use. */
#define REAL(name)                                \
    static __typeof__(&name) real_##name;         \
    if (!real_##name) real_##name = (__typeof__(&name))realSymbol(#name)

/* Whether `frame` appears in a comma-separated list of frame numbers such as "1,10,50". */
static int frameListed(const char* list, unsigned long frame) {
    if (!list) return 0;
    while (*list) {
        char* end;
        unsigned long value = strtoul(list, &end, 10);
        if (end == list) return 0;
        if (value == frame) return 1;
        list = (*end == ',') ? end + 1 : end;
    }
    return 0;
}

/* ---- configuration, read once ------------------------------------------------------------------------------ */

static struct {
    const char* dir;
    const char* pauseFrames;
    unsigned long quitAfter;
    const char* inject;
    unsigned long injectCount;
    const char* eventLog;
    const char* motionLog;
    const char* failVideo;
    int asyncBlit;
    int frameClock;
    unsigned long frameClockFrames;
    const char* clockStart;
    const char* captionLog;
    const char* lockLog;
    const char* allocLog;
    const char* allocFrames;
    int allocMarks;
    int allocMainOnly;
    unsigned long slowMkstemp;
} config;

/* SDL_Flip calls completed so far. */
static unsigned long flips;
/* Set while the seam does its own work (files, logs): its allocations count for nobody. */
static int seamBusy;

/* Marks asked for by SIGUSR1 and not yet reported, and those reported. */
static volatile sig_atomic_t marksAsked;
static unsigned long marksMade;
static void askForMark(int signal) {
    (void)signal;
    marksAsked = marksAsked + 1;
}

__attribute__((constructor)) static void readConfig(void) {
    config.dir = getenv("SEGTRACE_SEAM_DIR");
    config.pauseFrames = getenv("SEGTRACE_SEAM_PAUSE_FRAMES");
    const char* quit = getenv("SEGTRACE_SEAM_QUIT_AFTER");
    config.quitAfter = quit ? strtoul(quit, NULL, 10) : 0;
    config.inject = getenv("SEGTRACE_SEAM_INJECT");
    const char* count = getenv("SEGTRACE_SEAM_INJECT_COUNT");
    config.injectCount = count ? strtoul(count, NULL, 10) : 100000ul;
    config.eventLog = getenv("SEGTRACE_SEAM_EVENT_LOG");
    config.motionLog = getenv("SEGTRACE_SEAM_MOTION_LOG");
    config.failVideo = getenv("SEGTRACE_SEAM_FAIL_VIDEO");
    config.asyncBlit = getenv("SEGTRACE_SEAM_ASYNC_BLIT") != NULL;
    const char* frameClock = getenv("SEGTRACE_SEAM_FRAME_CLOCK");
    config.frameClock = frameClock != NULL;
    config.frameClockFrames = frameClock ? strtoul(frameClock, NULL, 10) : 0;
    config.clockStart = getenv("SEGTRACE_SEAM_CLOCK_START");
    config.captionLog = getenv("SEGTRACE_SEAM_CAPTION_LOG");
    config.lockLog = getenv("SEGTRACE_SEAM_LOCK_LOG");
    config.allocLog = getenv("SEGTRACE_SEAM_ALLOC_LOG");
    const char* allocFrames = getenv("SEGTRACE_SEAM_ALLOC_FRAMES");
    config.allocFrames = allocFrames ? allocFrames : "1,10,50";
    config.allocMarks = getenv("SEGTRACE_SEAM_ALLOC_MARKS") != NULL;
    config.allocMainOnly = getenv("SEGTRACE_SEAM_ALLOC_MAIN") != NULL;
    if (config.allocMarks) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = askForMark;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGUSR1, &action, NULL);
    }
    const char* slowMkstemp = getenv("SEGTRACE_SEAM_SLOW_MKSTEMP");
    config.slowMkstemp = slowMkstemp ? strtoul(slowMkstemp, NULL, 10) : 0;
}

/* ---- files ---------------------------------------------------------------------------------------------------- */

int mkstemp(char* pattern) {
    REAL(mkstemp);
    const int fd = real_mkstemp(pattern);
    if (config.slowMkstemp) {
        const struct timespec pause = {(time_t)(config.slowMkstemp / 1000), (long)(config.slowMkstemp % 1000) * 1000000L};
        struct timespec left;
        /* The whole pause, through any signal the process takes meanwhile. */
        struct timespec want = pause;
        while (nanosleep(&want, &left) != 0 && errno == EINTR) want = left;
    }
    return fd;
}

/* ---- heap allocations ----------------------------------------------------------------------------------------- */

static unsigned long outsideSdl, insideSdl;
static int sdlDepth;

static void counted(void) {
    if (seamBusy) return;
    if (config.allocMainOnly && (pid_t)syscall(SYS_gettid) != getpid()) return;
    if (sdlDepth > 0) {
        ++insideSdl;
    } else {
        ++outsideSdl;
    }
}

/* dlsym may allocate while the real allocator is being looked up; those few blocks come from here, never freed. */
static _Alignas(16) unsigned char bootstrap[8192];
static size_t bootstrapUsed;
static int resolving;

static void* bootstrapAllocate(size_t size) {
    size = (size + 15) & ~(size_t)15;
    if (bootstrapUsed + size > sizeof bootstrap) return NULL;
    void* block = bootstrap + bootstrapUsed;
    bootstrapUsed += size;
    return block;
}

static int fromBootstrap(const void* block) {
    return (const unsigned char*)block >= bootstrap && (const unsigned char*)block < bootstrap + sizeof bootstrap;
}

static void* (*nextMalloc)(size_t);
static void* (*nextCalloc)(size_t, size_t);
static void* (*nextRealloc)(void*, size_t);
static void (*nextFree)(void*);
static void* (*nextMemalign)(size_t, size_t);
static void* (*nextAlignedAlloc)(size_t, size_t);
static int (*nextPosixMemalign)(void**, size_t, size_t);

static void resolveAllocator(void) {
    if (nextFree) return;
    resolving = 1;
    nextMalloc = (void* (*)(size_t))realSymbol("malloc");
    nextCalloc = (void* (*)(size_t, size_t))realSymbol("calloc");
    nextRealloc = (void* (*)(void*, size_t))realSymbol("realloc");
    nextMemalign = (void* (*)(size_t, size_t))realSymbol("memalign");
    nextAlignedAlloc = (void* (*)(size_t, size_t))realSymbol("aligned_alloc");
    nextPosixMemalign = (int (*)(void**, size_t, size_t))realSymbol("posix_memalign");
    nextFree = (void (*)(void*))realSymbol("free");
    resolving = 0;
}

void* malloc(size_t size) {
    if (resolving) return bootstrapAllocate(size);
    resolveAllocator();
    counted();
    return nextMalloc(size);
}

void* calloc(size_t count, size_t size) {
    if (resolving) return bootstrapAllocate(count * size);   /* static memory is zeroed */
    resolveAllocator();
    counted();
    return nextCalloc(count, size);
}

void* realloc(void* block, size_t size) {
    resolveAllocator();
    if (fromBootstrap(block)) {
        void* moved = nextMalloc(size);
        if (moved) memcpy(moved, block, size);
        return moved;
    }
    counted();
    return nextRealloc(block, size);
}

void free(void* block) {
    if (!block || fromBootstrap(block)) return;
    resolveAllocator();
    nextFree(block);
}

void* memalign(size_t alignment, size_t size) {
    resolveAllocator();
    counted();
    return nextMemalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    resolveAllocator();
    counted();
    return nextAlignedAlloc(alignment, size);
}

int posix_memalign(void** result, size_t alignment, size_t size) {
    resolveAllocator();
    counted();
    return nextPosixMemalign(result, alignment, size);
}

static void reportAllocations(unsigned long frame) {
    if (!config.allocLog) return;
    seamBusy = 1;
    FILE* f = fopen(config.allocLog, "a");
    if (f) {
        if (frame) {
            fprintf(f, "frame %lu outside %lu inside %lu\n", frame, outsideSdl, insideSdl);
        } else {
            fprintf(f, "exit outside %lu inside %lu\n", outsideSdl, insideSdl);
        }
        fclose(f);
    }
    seamBusy = 0;
}

/* The mark SIGUSR1 asked for, after frame `frame`. */
static void reportMark(unsigned long frame) {
    seamBusy = 1;
    marksAsked = marksAsked - 1;
    FILE* f = fopen(config.allocLog, "a");
    if (f) {
        fprintf(f, "mark %lu frame %lu outside %lu inside %lu\n", ++marksMade, frame, outsideSdl, insideSdl);
        fclose(f);
    }
    seamBusy = 0;
}

/* Each SDL call of the program counts as SDL's for as long as it runs. */
#define INSIDE_SDL(call) \
    do {                 \
        ++sdlDepth;      \
        call;            \
        --sdlDepth;      \
    } while (0)

/* ---- event floods ------------------------------------------------------------------------------------------- */

enum FloodKind { FLOOD_NONE, FLOOD_ALL, FLOOD_MOTION, FLOOD_OUTWARD };

static enum FloodKind floodAfterFlip(unsigned long frame) {
    const char* list = config.inject;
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
            fprintf(stderr, "segtrace_seams: unknown flood kind in %s\n", config.inject);
            abort();
        }
        list = kind + length;
        if (*list == ',') ++list;
    }
    return FLOOD_NONE;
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
static int quitDelivered;

/* The motion handed out last, until the program asks for its next event. */
static struct {
    int pending;
    unsigned long frame;
    int xrel, yrel, buttons;
} motion;
static FILE* motionLog;

static void writeMotion(void) {
    if (!motion.pending) return;
    motion.pending = 0;
    seamBusy = 1;
    if (!motionLog) motionLog = fopen(config.motionLog, "w");
    if (motionLog) fprintf(motionLog, "%lu %d %d %d\n", motion.frame, motion.xrel, motion.yrel, motion.buttons);
    seamBusy = 0;
}

static void handedOut(const SDL_Event* event) {
    ++eventsByType[event->type];
    ++eventsThisFrame;
    if (event->type == SDL_MOUSEMOTION && config.motionLog) {
        motion.pending = 1;
        motion.frame = flips + 1;
        motion.xrel = event->motion.xrel;
        motion.yrel = event->motion.yrel;
        motion.buttons = -1;
    }
}

int SDL_PollEvent(SDL_Event* event) {
    REAL(SDL_PollEvent);
    writeMotion();
    if (config.quitAfter && !quitDelivered && flips + 1 == config.quitAfter && event) {
        quitDelivered = 1;
        memset(event, 0, sizeof *event);
        event->type = SDL_QUIT;
        handedOut(event);
        return 1;
    }
    if (floodRemaining > 0) {
        REAL(SDL_PushEvent);
        SDL_Event synthetic;
        floodEvent(floodKind, floodIndex, &synthetic);
        if (real_SDL_PushEvent(&synthetic) == 0) {
            ++floodIndex;
            --floodRemaining;
            ++injectedTotal;
        }
    }
    int result;
    INSIDE_SDL(result = real_SDL_PollEvent(event));
    if (result && event) handedOut(event);
    return result;
}

Uint8 SDL_GetMouseState(int* x, int* y) {
    REAL(SDL_GetMouseState);
    Uint8 buttons;
    INSIDE_SDL(buttons = real_SDL_GetMouseState(x, y));
    if (motion.pending && motion.buttons < 0) motion.buttons = buttons;
    return buttons;
}

/* ---- window and caption ---------------------------------------------------------------------------------------- */

int SDL_Init(Uint32 flags) {
    REAL(SDL_Init);
    int result;
    INSIDE_SDL(result = real_SDL_Init(flags));
    return result;
}

void SDL_Quit(void) {
    REAL(SDL_Quit);
    INSIDE_SDL(real_SDL_Quit());
}

SDL_Surface* SDL_SetVideoMode(int width, int height, int bpp, Uint32 flags) {
    REAL(SDL_SetVideoMode);
    if (config.failVideo) {
        SDL_SetError("%s", config.failVideo);
        return NULL;
    }
    if (config.asyncBlit) flags |= SDL_ASYNCBLIT;
    SDL_Surface* screen;
    INSIDE_SDL(screen = real_SDL_SetVideoMode(width, height, bpp, flags));
    return screen;
}

clock_t clock(void) {
    REAL(clock);
    static int shifted;
    static uint32_t offset;
    uint32_t now;
    if (config.frameClock) {
        now = (uint32_t)(1000001ul * (flips < config.frameClockFrames ? flips : config.frameClockFrames));
    } else {
        now = (uint32_t)real_clock();
    }
    if (!config.clockStart) return (clock_t)now;
    if (!shifted) {
        offset = (uint32_t)strtoul(config.clockStart, NULL, 0) - now;
        shifted = 1;
    }
    return (clock_t)(int32_t)(now + offset);
}

void SDL_WM_SetCaption(const char* title, const char* icon) {
    REAL(SDL_WM_SetCaption);
    if (config.captionLog) {
        seamBusy = 1;
        FILE* f = fopen(config.captionLog, "a");
        if (f) {
            fprintf(f, "%ld\t%lu\t%s\t%s\n", (long)clock(), flips, title ? title : "", icon ? icon : "");
            fclose(f);
        }
        seamBusy = 0;
    }
    INSIDE_SDL(real_SDL_WM_SetCaption(title, icon));
}

/* ---- surface locks ------------------------------------------------------------------------------------------ */

static struct SeamLockCounts lockTotals, lockSinceFlip;

struct SeamLockCounts segtraceSeamLockCounts(void) { return lockTotals; }

/* Whether the caller is SDL itself (SDL_SetVideoMode clears the new screen through SDL_FillRect, which locks it). */
static int calledBySdl(void* returnAddress) {
    Dl_info info;
    return dladdr(returnAddress, &info) && info.dli_fname && strstr(info.dli_fname, "libSDL") != NULL;
}

int SDL_LockSurface(SDL_Surface* surface) {
    REAL(SDL_LockSurface);
    if (calledBySdl(__builtin_return_address(0))) return real_SDL_LockSurface(surface);
    ++lockTotals.locks;
    ++lockSinceFlip.locks;
    const char* fail = getenv("SEGTRACE_SEAM_FAIL_LOCK");
    if (fail && (strcmp(fail, "all") == 0 || (strcmp(fail, "odd") == 0 && (lockTotals.locks & 1)))) {
        ++lockTotals.failed;
        ++lockSinceFlip.failed;
        SDL_SetError("segtrace_seams: lock refused");
        return -1;
    }
    int result;
    INSIDE_SDL(result = real_SDL_LockSurface(surface));
    return result;
}

void SDL_UnlockSurface(SDL_Surface* surface) {
    REAL(SDL_UnlockSurface);
    if (!calledBySdl(__builtin_return_address(0))) {
        ++lockTotals.unlocks;
        ++lockSinceFlip.unlocks;
    }
    INSIDE_SDL(real_SDL_UnlockSurface(surface));
}

/* FNV-1a (32-bit) over the visible 32-bit pixels, row by row. */
static uint32_t pixelChecksum(const SDL_Surface* surface) {
    uint32_t hash = FNV1A32_START;
    for (int y = 0; y < surface->h; ++y) {
        hash = fnv1a32(hash, (const uint8_t*)surface->pixels + (size_t)y * surface->pitch, (size_t)surface->w * 4);
    }
    return hash;
}

static void writeLockLine(SDL_Surface* screen) {
    static FILE* log;
    seamBusy = 1;
    if (!log) log = fopen(config.lockLog, "w");
    if (log) {
        fprintf(log, "frame %lu locks %lu failed %lu unlocks %lu mustlock %d sum %08x\n", flips + 1,
                lockSinceFlip.locks, lockSinceFlip.failed, lockSinceFlip.unlocks, SDL_MUSTLOCK(screen) ? 1 : 0,
                pixelChecksum(screen));
        fflush(log);
    }
    seamBusy = 0;
}

/* ---- the frame boundary ------------------------------------------------------------------------------------- */

static void pauseAfter(unsigned long frame) {
    if (!config.dir) return;
    if (motionLog) fflush(motionLog);
    char paused[4096], resume[4096];
    snprintf(paused, sizeof paused, "%s/paused-%lu", config.dir, frame);
    snprintf(resume, sizeof resume, "%s/resume-%lu", config.dir, frame);
    seamBusy = 1;
    FILE* f = fopen(paused, "w");
    if (f) fclose(f);
    seamBusy = 0;
    /* At most two minutes, so that a test that died does not leave the program hanging. */
    for (int i = 0; i < 24000 && access(resume, F_OK) != 0; ++i) usleep(5000);
}

int SDL_Flip(SDL_Surface* screen) {
    REAL(SDL_Flip);
    writeMotion();
    if (config.lockLog) writeLockLine(screen);
    memset(&lockSinceFlip, 0, sizeof lockSinceFlip);

    int result;
    INSIDE_SDL(result = real_SDL_Flip(screen));
    ++flips;
    if (eventsThisFrame > maxFrameEvents) maxFrameEvents = eventsThisFrame;
    eventsThisFrame = 0;

    if (config.inject) {
        floodKind = floodAfterFlip(flips);
        if (floodKind != FLOOD_NONE) {
            floodIndex = 0;
            floodRemaining = config.injectCount * (floodKind == FLOOD_ALL ? FLOOD_TYPE_COUNT : 1);
        }
    }
    if (config.allocLog && frameListed(config.allocFrames, flips)) reportAllocations(flips);
    if (config.allocLog && config.allocMarks && marksAsked > 0) reportMark(flips);
    if (config.pauseFrames && frameListed(config.pauseFrames, flips)) pauseAfter(flips);
    return result;
}

/* ---- at exit ------------------------------------------------------------------------------------------------ */

__attribute__((destructor)) static void writeExitLogs(void) {
    writeMotion();
    seamBusy = 1;
    if (motionLog) fclose(motionLog);
    motionLog = NULL;
    if (config.eventLog) {
        FILE* f = fopen(config.eventLog, "w");
        if (f) {
            for (int type = 0; type < 256; ++type) {
                if (eventsByType[type]) fprintf(f, "type %d %lu\n", type, eventsByType[type]);
            }
            fprintf(f, "frames %lu\nmax-frame-events %lu\ninjected %lu\n", flips, maxFrameEvents, injectedTotal);
            fclose(f);
        }
    }
    seamBusy = 0;
    reportAllocations(0);
}
