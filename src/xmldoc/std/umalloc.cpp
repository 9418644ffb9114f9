// umalloc.cpp — fixed-size object pools made of stacks (see umalloc.h).
#include "xmldoc/std/umalloc.h"

#include <stdint.h>
#include <string.h>

#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

namespace {

// Hands out and takes back equal-sized objects from a doubly linked chain of stacks, with one
// current pointer moving along it. Uinit starts the chain with one full stack; the inline Usalloc
// and Ufree serve the common case and come here when the current stack cannot, or for a null
// argument. Added stacks stay linked until FreeUmalloc, so a later rise in demand uses them again.
const char kDefaultName[] = "The stack with no name";

// Objects are aligned like the largest fundamental type.
size_t rounded_size(size_t size) {
    const size_t a = alignof(max_align_t);
    if (size == 0) size = 1;
    // Rounds up to a multiple of a: with a = 16, size 20 gives 35 / 16 * 16 = 32, and size 0,
    // raised to 1, gives 16.
    return (size + a - 1) / a * a;
}

}  // namespace

extern "C" {

UStack *NewStack(int count, size_t object_size) {
    if (count < 1) count = 1;
    size_t step = rounded_size(object_size);
    // Dividing instead of multiplying keeps the test itself from overflowing; past it, step *
    // count fits in size_t.
    if (step > SIZE_MAX / static_cast<size_t>(count)) {
        QXSTD_eprintf("Memory Allocation Error(%d). Fatal\n", count);
        QXSTD_RAISE(QXSTD_ERR_MALLOC, QXSTD_ERROR);
        return nullptr;
    }
    UStack *s = static_cast<UStack *>(salloc(sizeof(UStack)));
    if (!s) return nullptr;
    s->block = static_cast<char *>(salloc(step * static_cast<size_t>(count)));
    s->free_objects = static_cast<void **>(salloc(sizeof(void *) * static_cast<size_t>(count)));
    if (!s->block || !s->free_objects) {
        sfree(s->block);
        sfree(s->free_objects);
        sfree(s);
        return nullptr;
    }
    s->prev = s->next = nullptr;
    s->capacity = count;
    // Pop order hands out the block front to back.
    for (int i = 0; i < count; ++i)
        s->free_objects[i] = s->block + step * static_cast<size_t>(count - 1 - i);
    s->nfree = count;
    return s;
}

void FreeStacks(UStack *first) {
    while (first) {
        // The link is read before its stack is released.
        UStack *next = first->next;
        sfree(first->block);
        sfree(first->free_objects);
        sfree(first);
        first = next;
    }
}

UMalloc *Uinit(size_t object_size, int count, int percent) {
    UMalloc *pool = static_cast<UMalloc *>(salloc(sizeof(UMalloc)));
    if (!pool) return nullptr;
    pool->object_size = object_size;
    pool->percent = percent < 0 ? 0 : percent;
    pool->name = kDefaultName;
    pool->first = pool->current = NewStack(count, object_size);
    if (!pool->first) {
        sfree(pool);
        return nullptr;
    }
    // Taken from the stack, not from count, because NewStack raises a count below 1 to 1.
    pool->total = pool->first->capacity;
    return pool;
}

void NameUmalloc(UMalloc *pool, const char *name) {
    if (pool) pool->name = name ? name : kDefaultName;
}

void *UsallocNextStack(UMalloc *pool) {
    if (!pool) return nullptr;
    UStack *s = pool->current;
    if (s->nfree == 0) {
        if (!s->next) {
            // Computed in long long since percent * total can exceed an int. With percent 50 and
            // total 100 the new stack gets 60 objects; percent 0 still gives 10.
            long long grow = static_cast<long long>(pool->percent) * pool->total / 100 + 10;
            if (grow > INT32_MAX - pool->total) grow = 10;
            UStack *added = NewStack(static_cast<int>(grow), pool->object_size);
            // Nothing has been linked or counted yet, so a failed allocation leaves the pool as it
            // was.
            if (!added) return nullptr;
            added->prev = s;
            s->next = added;
            pool->total += added->capacity;
        }
        s = pool->current = s->next;
    }
    return s->free_objects[--s->nfree];
}

// The object goes onto whichever stack is current, not the one whose block holds it. Free lists
// may therefore point into other stacks' blocks, and a single stack cannot be released on its own.
int UfreePrevStack(UMalloc *pool, void *object) {
    if (!pool || !object) return 0;
    UStack *s = pool->current;
    if (s->nfree == s->capacity) {
        // A full first stack means that all objects are already free, so this one cannot be an
        // outstanding object of the pool.
        if (!s->prev) {
            QXSTD_eprintf("ERROR --- Ufree failed (stack consistency error)\n");
            QXSTD_RAISE(QXSTD_ERR_UFREE, QXSTD_ERROR);
            return 0;
        }
        s = pool->current = s->prev;
    }
    s->free_objects[s->nfree++] = object;
    return 1;
}

// Rebuilds the pointer lists instead of only resetting nfree, because frees may have mixed
// pointers between stacks. Objects still held by callers will be handed out again.
void Ureinit(UMalloc *pool) {
    if (!pool) return;
    size_t step = rounded_size(pool->object_size);
    for (UStack *s = pool->first; s; s = s->next) {
        for (int i = 0; i < s->capacity; ++i)
            s->free_objects[i] = s->block + step * static_cast<size_t>(s->capacity - 1 - i);
        s->nfree = s->capacity;
    }
    pool->current = pool->first;
}

void FreeUmalloc(UMalloc *pool) {
    if (!pool) return;
    FreeStacks(pool->first);
    sfree(pool);
}

}  // extern "C"
