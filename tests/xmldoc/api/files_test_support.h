// Helpers for the document file and printer tests: library start-up with a
// captured error output, output files that write into a std::string, and a
// copy of a document through GetNextQueryItem.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "xmldoc/api/query.h"
#include "xmldoc/api/sgmlfiles.h"
#include "xmldoc/api/sgmloutput.h"
#include "xmldoc/std/qx-safe.h"

namespace files_test {

// Everything the library writes on its error output while it lives; errors
// raised are counted instead of ending the program.
class CapturedErrors {
 public:
  CapturedErrors() {
    VYLInit(100);
    VYLInitNames(VYL_use_strings);
    stream_ = open_memstream(&buffer_, &size_);
    saved_ = Stderr;
    Stderr = MakeFILE16FromFILE(stream_, "w");
    previous_ = VYLSetErrorHandler(&CapturedErrors::Handler);
    raised_ = 0;
  }
  ~CapturedErrors() {
    Fclose(Stderr);
    Stderr = saved_;
    fclose(stream_);
    free(buffer_);
    VYLSetErrorHandler(previous_);
  }
  std::string text() {
    Fflush(Stderr);
    fflush(stream_);
    return std::string(buffer_ ? buffer_ : "", size_);
  }
  static int raised() { return raised_; }

 private:
  static void Handler(int) { raised_++; }
  char *buffer_ = nullptr;
  size_t size_ = 0;
  FILE *stream_ = nullptr;
  FILE16 *saved_ = nullptr;
  QXSTDErrorHandler previous_ = nullptr;
  static inline int raised_ = 0;
};

// An output file whose bytes end up in a string.
class StringOutput {
 public:
  StringOutput(VYL_Doctype_I *doctype, int flags) {
    stream_ = open_memstream(&buffer_, &size_);
    file_ = OpenStream(stream_, doctype, flags, CE_unknown, "<test output>");
  }
  ~StringOutput() {
    if (file_) SFclose(file_);
    if (stream_) fclose(stream_);
    free(buffer_);
  }
  VYL_File file() const { return file_; }
  // Closes the file (writing what is pending) and returns everything written.
  std::string Close(int *result = nullptr) {
    int r = file_ ? SFclose(file_) : -1;
    file_ = nullptr;
    if (result) *result = r;
    fflush(stream_);
    return std::string(buffer_ ? buffer_ : "", size_);
  }
  // What was written so far (without closing).
  std::string Peek() {
    fflush(stream_);
    return std::string(buffer_ ? buffer_ : "", size_);
  }

 private:
  char *buffer_ = nullptr;
  size_t size_ = 0;
  FILE *stream_ = nullptr;
  VYL_File file_ = nullptr;
};

struct CopyResult {
  std::string output;
  std::string selected;   // the selected items, printed one after the other (minimal)
  int items = 0;
  bool error = false;     // a bad item came back or the file reports an error
};

// Streams the document through GetNextQueryItem with the query (null: no
// query) and prints every returned item in its place.
inline CopyResult CopyThrough(const std::string &document, const char *query_text,
                              int read_flags = VYL_read, int write_flags = VYL_write) {
  CopyResult r;
  VYL_File in = OpenString(const_cast<Char *>(document.c_str()), nullptr, read_flags);
  if (!in) {
    r.error = true;
    return r;
  }
  VYL_Doctype_I *doctype = DoctypeFromFile(in);
  VYL_Query query = query_text ? ParseQuery(doctype, query_text) : nullptr;
  {
    StringOutput out(doctype, write_flags);
    StringOutput picked(doctype, VYL_write | VYL_write_minimal | VYL_write_no_header);
    while (VYL_Item *item = GetNextQueryItem(in, query, out.file())) {
      if (item->type == VYL_bad) {
        r.error = true;
        FreeItem(item);
        break;
      }
      r.items++;
      PrintItem(out.file(), item);
      PrintItem(picked.file(), item);
      FreeItem(item);
    }
    if (VYLFileError(in)) r.error = true;
    r.output = out.Close();
    r.selected = picked.Close();
  }
  FreeQuery(query);
  SFrelease(in, 1);
  return r;
}

}  // namespace files_test
