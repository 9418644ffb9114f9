/* map-safe.h — memory mapping with reporting (error 5, severity 1). */
#ifndef QX_XMLDOC_STD_MAP_SAFE_H
#define QX_XMLDOC_STD_MAP_SAFE_H

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* mmap; the path is only used in the message.  Null on failure. */
void *smmap(void *address, size_t length, int protection, int flags, int fd, off_t offset,
            const char *path);

/* Maps a whole file read-only and private; stores its length.  Null on failure
 * (also for an empty file, which cannot be mapped). */
void *mmapfile(const char *path, size_t *length);

/* munmap; 0, or -1 on failure. */
int smunmap(void *address, size_t length);

#ifdef __cplusplus
}
#endif

#endif
