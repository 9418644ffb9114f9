// map-safe.cpp — memory mapping that reports failures (error 5).
#include "xmldoc/std/map-safe.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "xmldoc/std/qx-safe.h"

extern "C" {

void *smmap(void *address, size_t length, int protection, int flags, int fd, off_t offset,
            const char *path) {
    void *p = mmap(address, length, protection, flags, fd, offset);
    // mmap signals failure with MAP_FAILED, not with null, so it is turned into null here and
    // mmapfile can test the pointer plainly.
    if (p == MAP_FAILED) {
        QXSTD_eprintf("Couldn't map in %s: %s", path ? path : "", strErr());
        QXSTD_RAISE(QXSTD_ERR_MMAP, QXSTD_ERROR);
        return nullptr;
    }
    return p;
}

void *mmapfile(const char *path, size_t *length) {
    // Zeroed first, so a failing return leaves a length of 0 behind.
    if (length) *length = 0;
    int fd = s_open(path, O_RDONLY, 0);
    if (fd < 0) return nullptr;
    long long size = file_len(fd);
    if (size < 0) {
        close(fd);
        return nullptr;
    }
    void *p = smmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0, path);
    // A mapping outlives its descriptor, so the file is closed whether or not smmap succeeded; the
    // caller later needs only the address and length for smunmap.
    close(fd);
    if (p && length) *length = static_cast<size_t>(size);
    return p;
}

int smunmap(void *address, size_t length) {
    if (munmap(address, length) != 0) {
        QXSTD_eprintf("Couldn't unmap: %s\n", strErr());
        QXSTD_RAISE(QXSTD_ERR_MMAP, QXSTD_ERROR);
        return -1;
    }
    return 0;
}

}  // extern "C"
