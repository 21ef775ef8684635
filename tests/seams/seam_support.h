/* What every preloaded test seam needs: the real definition of a symbol it wraps, and frame lists from the environment. */
#pragma once

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

/* Each seam defines SEAM_NAME, for its messages, before including this header. */
#ifndef SEAM_NAME
#error "define SEAM_NAME before including seam_support.h"
#endif

/* The next definition of `name` after the seam's own, that is, the one the seam wraps. */
static inline void* realSymbol(const char* name) {
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        fprintf(stderr, SEAM_NAME ": cannot find %s\n", name);
        abort();
    }
    return symbol;
}

/* Whether `frame` appears in a comma-separated list of frame numbers such as "1,10,50". */
static inline int frameListed(const char* list, unsigned long frame) {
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
