// Fuzzes input sources.  The first byte chooses how many bytes each read of
// the underlying stream delivers (1 to 256, or all); the rest is the
// entity.  Every character, its offset and its line position are checked
// against a plain reference reader, and a seek back to a recorded offset
// must deliver the same characters again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "xmldoc/parser/input.h"
#include "xmldoc/std/qx-safe.h"

namespace {

struct Expect {
    int c;
    long offset;
    int line, column;
};

std::vector<Expect> reference(const std::string &bytes, size_t start) {
    std::vector<Expect> out;
    int line = 0, column = 0;
    for (size_t i = start; i < bytes.size();) {
        unsigned char b = bytes[i];
        if (b == '\r' || b == '\n') {
            out.push_back({'\n', long(i), line, column});
            i += (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ? 2 : 1;
            line++, column = 0;
        } else {
            out.push_back({b, long(i), line, column});
            i++, column++;
        }
    }
    return out;
}

int chunk = 0;
ReadProc *string_read = nullptr;
int limited_read(FILE16 *f, unsigned char *buf, int max) { return string_read(f, buf, max < chunk ? max : chunk); }

void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

void discard(const char *, size_t, void *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0)
        return 0;
    QXSTD_errthresh = 100;
    QXSTD_set_error_writer(discard, nullptr);
    chunk = data[0] == 0 ? 1 << 30 : data[0];
    std::string bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    FILE16 *f = MakeFILE16FromString(bytes.data(), long(bytes.size()), "r");
    string_read = f->read;
    f->read = limited_read;
    InputSource s = SourceFromFILE16("fuzz", f);
    s->entity->encoding = CE_unspecified_ascii_superset;  // no byte-order-mark skipping

    std::vector<Expect> want = reference(bytes, 0);
    size_t i = 0;
    for (;; i++) {
        long offset = SourceTell(s);
        int c = get(s);
        if (c == XEOE)
            break;
        check(i < want.size() && c == want[i].c && offset == want[i].offset);
        int line, column;
        check(SourceLineAndChar(s, &line, &column) == 1 && line == want[i].line && column == want[i].column + 1);
    }
    check(i == want.size());

    if (!want.empty()) {
        size_t from = (size_t(data[0]) * 7919) % want.size();
        check(SourceSeek(s, want[from].offset) == 0);
        std::vector<Expect> rest = reference(bytes, size_t(want[from].offset));
        for (size_t j = 0;; j++) {
            long offset = SourceTell(s);
            int c = get(s);
            if (c == XEOE) {
                check(j == rest.size());
                break;
            }
            check(j < rest.size() && c == rest[j].c && offset == rest[j].offset);
        }
    }
    SourceClose(s);
    return 0;
}
