// Fuzz target for the query regular expressions: the input is a pattern and a
// text separated by the first NUL byte (without one, the input is matched
// against itself).  Errors go to a handler so that they do not end the run;
// the matching limits are lowered to keep every input fast.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "xmldoc/std/qx-safe.h"
#include "xmldoc/std/regexp.h"

namespace {

void ignore_error(int) {}
void ignore_text(const char *, size_t, void *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = [] {
        QXSTD_set_error_handler(ignore_error);
        QXSTD_set_error_writer(ignore_text, nullptr);
        kxregsetlimits(20000, 200000);
        return true;
    }();
    (void)ready;

    const char *bytes = reinterpret_cast<const char *>(data);
    const void *nul = memchr(data, 0, size);
    size_t pattern_len = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - data) : size;
    std::string pattern(bytes, pattern_len);
    std::string text = nul ? std::string(bytes + pattern_len + 1, size - pattern_len - 1) : pattern;

    regexp *r = kxregcomp(pattern.c_str());
    if (!r) return 0;
    if (kxregexec(r, text.c_str())) {
        // Every reported span must lie inside the text, start before its end.
        const char *begin = text.c_str();
        const char *end = begin + strlen(begin);
        for (int i = 0; i < NSUBEXP; ++i) {
            const char *s = r->startp[i], *e = r->endp[i];
            if (i == 0 && (!s || !e)) __builtin_trap();
            if (!s || !e) continue;
            if (s < begin || e > end || s > e) __builtin_trap();
        }
    }
    kxregfree(r);
    return 0;
}
