// TokenMarkup (see token_markup.h).  Each token element is made once and
// printed through the library's own printer into a capture, so that the
// bytes are the printer's (quoting, escaping, element-only newlines) rather
// than a second copy of its rules.
#include "tokenizer/token_markup.h"

#include <cstdio>
#include <cstdlib>

#include "tokenizer/tokenize_item.h"
#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/sgmloutput.h"

namespace {

int Capture(void *context, const char *bytes, size_t count) {
  static_cast<std::string *>(context)->append(bytes, count);
  return 0;
}

// An output file of the doctype whose printed bytes land in *capture.
class CaptureFile {
 public:
  CaptureFile(VYL_Doctype_I *doctype, int write_flags, std::string *capture) : capture_(capture) {
    stream_ = open_memstream(&memory_, &memory_size_);
    if (stream_) file_ = OpenStream(stream_, doctype, write_flags, CE_unknown, "<token markup>");
    if (file_) {
      // The header that opening printed is not part of any tag.
      SetOutputHook(file_, Capture, capture_);
      std::string header;
      if (!Take(&header)) {
        SFclose(file_);
        file_ = nullptr;
      }
    }
  }
  ~CaptureFile() {
    if (file_) {
      SetOutputHook(file_, nullptr, nullptr);
      SFclose(file_);
    }
    if (stream_) std::fclose(stream_);
    std::free(memory_);
  }
  CaptureFile(const CaptureFile &) = delete;
  CaptureFile &operator=(const CaptureFile &) = delete;

  VYL_File file() const { return file_; }
  // What the printer has written since the last call.
  bool Take(std::string *into) {
    if (FlushOutputBuffer(file_) < 0) return false;
    into->swap(*capture_);
    capture_->clear();
    return true;
  }

 private:
  std::string *capture_;
  char *memory_ = nullptr;
  size_t memory_size_ = 0;
  FILE *stream_ = nullptr;
  VYL_File file_ = nullptr;
};

// The token element of a category, or null.  The name is looked up quietly
// first: an element the doctype does not know is left to tokenize_item,
// which reports it for every token.
VYL_Item *QuietTokenElement(VYL_Doctype_I *doctype, const Char *markup, const Char *attr,
                            const char *category) {
  const Char *unique = markup ? markup : category;
  if (!doctype || !FindElementAndName(doctype, &unique, 0)) return nullptr;
  return MakeTokenElement(doctype, markup, attr, category);
}

}  // namespace

TokenMarkup::TokenMarkup(const FSA_Tokenizer &tokenizer, VYL_Doctype_I *doctype,
                         const Char *markup, const Char *attr, int write_flags) {
  std::string capture;
  CaptureFile out(doctype, write_flags, &capture);
  if (!out.file()) {
    complete_ = false;
    return;
  }
  for (int code = 0; code < FSA_Tokenizer::kCodes && complete_; ++code) {
    const char *category = tokenizer.get_tag_name(code);
    if (!category) continue;
    VYL_Item *element = QuietTokenElement(doctype, markup, attr, category);
    Tags &tags = tags_[static_cast<size_t>(code)];
    complete_ = element && PrintItemStartTag(out.file(), element) == 0 && out.Take(&tags.start) &&
                PrintItemEndTag(out.file(), element) == 0 && out.Take(&tags.end);
    tags.element = complete_;
    if (element) FreeItem(element);
  }
}
