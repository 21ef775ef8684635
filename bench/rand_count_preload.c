/* Preloaded into a window program: counts its rand() calls and SDL_Flip calls, to check the draw counter against. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <SDL.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

/* At exit, "draws <rand calls> flips <SDL_Flip calls>" goes to the file named by SEGTRACE_DRAW_LOG. */
static unsigned long draws, flips;

static void* nextSymbol(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        fprintf(stderr, "rand_count_preload: cannot find %s\n", name);
        abort();
    }
    return symbol;
}

int rand(void) {
    static int (*realRand)(void);
    if (!realRand) realRand = (int (*)(void))nextSymbol("rand");
    ++draws;
    return realRand();
}

int SDL_Flip(SDL_Surface* screen) {
    static int (*realFlip)(SDL_Surface*);
    if (!realFlip) realFlip = (int (*)(SDL_Surface*))nextSymbol("SDL_Flip");
    ++flips;
    return realFlip(screen);
}

__attribute__((destructor)) static void writeCounts(void) {
    const char* path = getenv("SEGTRACE_DRAW_LOG");
    if (!path) return;
    FILE* f = fopen(path, "w");
    if (!f) return;
    fprintf(f, "draws %lu flips %lu\n", draws, flips);
    fclose(f);
}
