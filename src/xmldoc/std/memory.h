/* memory.h — allocation with reporting.
 *
 * salloc/srealloc print a message and raise error 3 (severity 1) when the
 * system allocator fails, and return null.  Memory from them is released with
 * sfree (or free).
 *
 * A program that cannot go on usefully without memory asks with
 * QXSTD_exit_on_allocation_failure that the first failure ends it: the
 * message is printed, the error raised, stdio flushed and the program ends
 * with the given status.  The same holds for operator new.
 */
#ifndef QX_XMLDOC_STD_MEMORY_H
#define QX_XMLDOC_STD_MEMORY_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Allocates size bytes.  A request of zero bytes is reported ("Allocating zero
 * bytes \n") and still gives a valid, freeable block. */
void *salloc(size_t size);

/* Resizes a block; a null pointer allocates.  On failure the old block is left
 * untouched and null is returned. */
void *srealloc(void *pointer, size_t size);

/* A status other than 0: every later allocation failure (salloc, srealloc,
 * operator new) ends the program with that status after its message.  0
 * restores reporting and returning null (the default). */
void QXSTD_exit_on_allocation_failure(int status);

/* Frees a non-null pointer; always returns 1. */
int sfree(void *pointer);

#ifdef __cplusplus
}
#endif

#endif
