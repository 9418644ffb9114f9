// capture.h — test helper: collects the support layer's error output and the
// error numbers raised while it is alive, so that failures can be checked
// without ending the test program.
#ifndef QX_TESTS_XMLDOC_STD_CAPTURE_H
#define QX_TESTS_XMLDOC_STD_CAPTURE_H

#include <string>
#include <vector>

#include "xmldoc/std/qx-safe.h"

class ErrorCapture {
public:
    ErrorCapture() {
        current_ = this;
        previous_handler_ = QXSTD_set_error_handler(&ErrorCapture::on_error);
        QXSTD_set_error_writer(&ErrorCapture::on_text, this);
    }
    ~ErrorCapture() {
        QXSTD_set_error_writer(nullptr, nullptr);
        QXSTD_set_error_handler(previous_handler_);
        current_ = nullptr;
    }
    ErrorCapture(const ErrorCapture &) = delete;
    ErrorCapture &operator=(const ErrorCapture &) = delete;

    const std::string &text() const { return text_; }
    const std::vector<int> &errors() const { return errors_; }
    void clear() {
        text_.clear();
        errors_.clear();
    }

private:
    static void on_error(int number) {
        if (current_) current_->errors_.push_back(number);
    }
    static void on_text(const char *text, size_t length, void *data) {
        static_cast<ErrorCapture *>(data)->text_.append(text, length);
    }

    static inline ErrorCapture *current_ = nullptr;
    QXSTDErrorHandler previous_handler_ = nullptr;
    std::string text_;
    std::vector<int> errors_;
};

#endif
