// Link-time seam around SDL_LockSurface/SDL_UnlockSurface: counts calls and can make locking fail.
// The test executable is linked with --wrap for both names, so calls from the
// presenter land here; SDL's own functions stay reachable as __real_*.
#include "sdl_lock_seam.h"

#include <SDL.h>

SdlLockSeam sdlLockSeam;

extern "C" {

int __real_SDL_LockSurface(SDL_Surface* surface);
void __real_SDL_UnlockSurface(SDL_Surface* surface);

int __wrap_SDL_LockSurface(SDL_Surface* surface) {
    ++sdlLockSeam.lockCalls;
    if (sdlLockSeam.failLock) return -1;
    return __real_SDL_LockSurface(surface);
}

void __wrap_SDL_UnlockSurface(SDL_Surface* surface) {
    ++sdlLockSeam.unlockCalls;
    __real_SDL_UnlockSurface(surface);
}

}  // extern "C"
