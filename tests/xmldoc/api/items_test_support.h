// Shared by the item and doctype tests: records library errors (number and
// message text) instead of letting them end the program.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xmldoc/api/sgmllib.h"
#include "xmldoc/std/qx-safe.h"

class ErrorRecorder {
 public:
  ErrorRecorder() {
    QXSTD_install_library_errors();
    numbers().clear();
    text().clear();
    previous_ = QXSTD_set_error_handler(&Record);
    QXSTD_set_error_writer(&Write, nullptr);
  }
  ~ErrorRecorder() {
    QXSTD_set_error_handler(previous_);
    QXSTD_set_error_writer(nullptr, nullptr);
  }
  static std::vector<int> &numbers() {
    static std::vector<int> n;
    return n;
  }
  static std::string &text() {
    static std::string t;
    return t;
  }
  void Clear() {
    numbers().clear();
    text().clear();
  }
  // How often a message occurs in the recorded error output.
  static int Count(const std::string &message) {
    int n = 0;
    for (size_t at = text().find(message); at != std::string::npos;
         at = text().find(message, at + message.size()))
      ++n;
    return n;
  }

 private:
  static void Record(int number) { numbers().push_back(number); }
  static void Write(const char *t, size_t length, void *) { text().append(t, length); }
  QXSTDErrorHandler previous_;
};

// A fresh XML doctype with names switched back to pointer comparison.
class ItemsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    VYLInitNames(VYL_use_names);
    doctype = NewXMLDoctype();
    ASSERT_NE(doctype, nullptr);
  }
  void TearDown() override {
    FreeDoctype(doctype);
    VYLInitNames(VYL_use_names);
  }
  ErrorRecorder errors;
  VYL_Doctype_I *doctype = nullptr;
};
