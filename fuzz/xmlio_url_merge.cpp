// Fuzzes URL parsing and resolution.  Input: a URL, a newline, a base URL
// (empty: the default base).  Beyond "no crash", checks that a merged URL
// is stable: merging it again, against the same base, gives it back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "xmldoc/parser/url.h"
#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

static void discard(const char *, size_t, void *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    QXSTD_errthresh = 100;
    QXSTD_set_error_writer(discard, nullptr);
    std::string input(reinterpret_cast<const char *>(data), size);
    input = input.substr(0, input.find('\0'));
    size_t nl = input.find('\n');
    std::string url = input.substr(0, nl);
    std::string base = nl == std::string::npos ? "" : input.substr(nl + 1);
    const char *b = base.empty() ? nullptr : base.c_str();

    char8 *scheme = nullptr, *host = nullptr, *path = nullptr;
    int port = 0;
    parse_url(url.c_str(), &scheme, &host, &port, &path);
    sfree(scheme);
    sfree(host);
    sfree(path);

    char8 *merged = url_merge(url.c_str(), b, &scheme, &host, &port, &path);
    if (merged) {
        if (!scheme || !path)
            __builtin_trap();
        char8 *again = url_merge(merged, b, nullptr, nullptr, nullptr, nullptr);
        if (!again || std::strcmp(again, merged) != 0)
            __builtin_trap();
        sfree(again);
    }
    sfree(merged);
    sfree(scheme);
    sfree(host);
    sfree(path);
    return 0;
}
