// Link-time seam around SDL_LockSurface/SDL_UnlockSurface: counts calls and can make locking fail.
#pragma once

struct SdlLockSeam {
    int lockCalls = 0;
    int unlockCalls = 0;
    bool failLock = false;   // when set, SDL_LockSurface returns -1 without locking
};

// Reset by each test that uses it.
extern SdlLockSeam sdlLockSeam;
