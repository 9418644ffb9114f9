// Helpers shared by the input/output tests: capture of the library's error
// output, a library error threshold that never ends the test program, and
// temporary files.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "xmldoc/parser/input.h"
#include "xmldoc/std/qx-safe.h"

namespace iotest {

// Collects everything the library prints on its error output while alive.
class ErrorCapture {
public:
    ErrorCapture() {
        QXSTD_errthresh = 100;
        QXSTD_set_error_writer(&append, this);
    }
    ~ErrorCapture() { QXSTD_set_error_writer(nullptr, nullptr); }
    ErrorCapture(const ErrorCapture &) = delete;
    ErrorCapture &operator=(const ErrorCapture &) = delete;

    const std::string &text() const { return text_; }
    void clear() { text_.clear(); }

private:
    static void append(const char *t, size_t n, void *self) { static_cast<ErrorCapture *>(self)->text_.append(t, n); }
    std::string text_;
};

// A directory removed (with its files) at the end of the test.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/qx_io_test_XXXXXX";
        const char *d = mkdtemp(tmpl);
        path_ = d ? d : "/tmp";
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path_ + "'";
        if (path_ != "/tmp")
            [[maybe_unused]] int r = std::system(cmd.c_str());
    }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    std::string write(const std::string &name, const std::string &bytes) const {
        std::string p = file(name);
        FILE *f = std::fopen(p.c_str(), "wb");
        if (f) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }
    static std::string read(const std::string &p) {
        std::string s;
        FILE *f = std::fopen(p.c_str(), "rb");
        if (!f)
            return s;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
        return s;
    }

private:
    std::string path_;
};

// A zero-filled external entity record with the given system identifier.
struct TestEntity {
    struct entity e {};
    explicit TestEntity(const char *systemid = nullptr) {
        e.type = ET_external;
        e.encoding = CE_unknown;
        e.line_offset = -1;
        e.ml_decl = ML_unspecified;
        e.encoding_decl = CE_unknown;
        e.systemid = systemid;
    }
    ~TestEntity() {
        std::free(e.url);
        std::free(const_cast<char8 *>(e.base_url));
    }
    Entity get() { return &e; }
};

// Everything a source delivers, up to the end of the entity.
inline std::string read_all(InputSource s) {
    std::string out;
    for (int c; (c = get(s)) != XEOE;)
        out += char(c);
    return out;
}

}  // namespace iotest
