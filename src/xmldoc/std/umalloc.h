/* umalloc.h — pools of fixed-size objects.
 *
 * A pool is a list of stacks.  Each stack owns a block of objects and a stack
 * of pointers to free objects.  Allocation pops from the current stack; when
 * it is empty the next stack becomes current, and when there is none a new
 * one is added with capacity percent * total / 100 + 10 objects.  Freeing
 * pushes onto the current stack; when that stack is full the previous stack
 * becomes current.  So the stacks before the current one are always empty
 * and those after it always full.  Objects are not cleared.
 */
#ifndef QX_XMLDOC_STD_UMALLOC_H
#define QX_XMLDOC_STD_UMALLOC_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct UStack {
    struct UStack *prev;   /* stack added before this one */
    struct UStack *next;   /* stack added after this one */
    int capacity;          /* objects in the block */
    int nfree;             /* pointers on the free stack */
    char *block;           /* capacity * object size bytes */
    void **free_objects;   /* the free stack, capacity slots */
} UStack;

typedef struct UMalloc {
    size_t object_size;
    int total;             /* capacity of all stacks together */
    int percent;           /* growth percentage */
    const char *name;      /* for messages; "The stack with no name" by default */
    UStack *first;
    UStack *current;
} UMalloc;

UStack *NewStack(int count, size_t object_size);     /* null on failure */
void FreeStacks(UStack *first);                      /* frees the stack and all after it */

UMalloc *Uinit(size_t object_size, int count, int percent);
void NameUmalloc(UMalloc *pool, const char *name);   /* name kept by reference */
/* The moves between stacks, out of line; Usalloc and Ufree call them only
 * when the current stack is empty or full. */
void *UsallocNextStack(UMalloc *pool);
int UfreePrevStack(UMalloc *pool, void *object);

/* Null on failure.  Inline: items and data nodes are made and freed by the
 * million, and the common case is one pointer popped or pushed. */
static inline void *Usalloc(UMalloc *pool) {
    UStack *s = pool ? pool->current : NULL;
    if (s && s->nfree > 0) return s->free_objects[--s->nfree];
    return UsallocNextStack(pool);
}
/* 1, or 0 on a stack consistency error. */
static inline int Ufree(UMalloc *pool, void *object) {
    UStack *s = pool && object ? pool->current : NULL;
    if (s && s->nfree < s->capacity) {
        s->free_objects[s->nfree++] = object;
        return 1;
    }
    return UfreePrevStack(pool, object);
}
void Ureinit(UMalloc *pool);                         /* every object free again; the first stack current */
void FreeUmalloc(UMalloc *pool);

#ifdef __cplusplus
}
#endif

#endif
