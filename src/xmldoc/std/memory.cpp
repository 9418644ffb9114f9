// memory.cpp — allocation that reports failures through the error mechanism.
#include "xmldoc/std/memory.h"

#include <stdlib.h>

#include "xmldoc/std/qx-safe.h"

extern "C" {

void *salloc(size_t size) {
    if (size == 0) {
        QXSTD_eprintf("Allocating zero bytes \n");
        size = 1;  // still hand back a block that can be freed
    }
    void *p = malloc(size);
    if (!p) {
        QXSTD_eprintf("Memory Allocation Error(%zu). Fatal\n", size);
        QXSTD_RAISE(QXSTD_ERR_MALLOC, QXSTD_ERROR);
    }
    return p;
}

void *srealloc(void *pointer, size_t size) {
    if (!pointer) return salloc(size);
    void *p = realloc(pointer, size ? size : 1);
    if (!p) {
        QXSTD_eprintf("Reallocation error --- trying to reallocate %zu bytes", size);
        QXSTD_RAISE(QXSTD_ERR_MALLOC, QXSTD_ERROR);
    }
    return p;
}

int sfree(void *pointer) {
    if (pointer) free(pointer);
    return 1;
}

}  // extern "C"
