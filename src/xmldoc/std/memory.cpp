// memory.cpp — allocation that reports failures through the error mechanism,
// and the programs' choice to end the run at the first failure.
#include "xmldoc/std/memory.h"

#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <new>

#include "xmldoc/std/qx-safe.h"

namespace {

std::atomic<int> exit_status_on_failure{0};  // 0: report and return null

// After the message: ends the program when the run asked for it.  Output
// already handed to stdio is flushed; nothing else runs (other threads may
// still hold the library's state).
void maybe_end_run() {
    int status = exit_status_on_failure.load(std::memory_order_relaxed);
    if (status == 0) return;
    fflush(nullptr);
    _Exit(status);
}

void new_failed() {
    QXSTD_eprintf("Memory Allocation Error. Fatal\n");
    QXSTD_RAISE(QXSTD_ERR_MALLOC, QXSTD_ERROR);
    maybe_end_run();
    throw std::bad_alloc();
}

}  // namespace

extern "C" {

void QXSTD_exit_on_allocation_failure(int status) {
    exit_status_on_failure.store(status, std::memory_order_relaxed);
    std::set_new_handler(status ? new_failed : nullptr);
}

void *salloc(size_t size) {
    if (size == 0) {
        QXSTD_eprintf("Allocating zero bytes \n");
        size = 1;  // still hand back a block that can be freed
    }
    void *p = malloc(size);
    if (!p) {
        QXSTD_eprintf("Memory Allocation Error(%zu). Fatal\n", size);
        QXSTD_RAISE(QXSTD_ERR_MALLOC, QXSTD_ERROR);
        maybe_end_run();
    }
    return p;
}

void *srealloc(void *pointer, size_t size) {
    if (!pointer) return salloc(size);
    void *p = realloc(pointer, size ? size : 1);
    if (!p) {
        QXSTD_eprintf("Reallocation error --- trying to reallocate %zu bytes", size);
        QXSTD_RAISE(QXSTD_ERR_MALLOC, QXSTD_ERROR);
        maybe_end_run();
    }
    return p;
}

int sfree(void *pointer) {
    if (pointer) free(pointer);
    return 1;
}

}  // extern "C"
