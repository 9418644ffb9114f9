// Tokenized text written straight as output bytes: the text between tokens
// escaped as the printer escapes character data, every token inside the
// tags of its category.  The bytes are those that printing the text node
// rewritten by tokenize_item would give, for an output file of the XML
// dialect in normal style.
#ifndef QX_TOKENIZER_TOKEN_WRITER_H
#define QX_TOKENIZER_TOKEN_WRITER_H

#include <array>
#include <string_view>

#include "fsa/fsa_tokenizer.h"
#include "tokenizer/byte_buffer.h"
#include "tokenizer/token_markup.h"

class TokenWriter {
 public:
  // Cuts with tokenizer; markup must outlive the writer (long tags are
  // copied from it).
  TokenWriter(FSA_Tokenizer &tokenizer, const TokenMarkup &markup);

  // Appends the output of one text node to out.  parent_element_only: the
  // element holding the text has element-only content, so the printer puts
  // a newline before every token element.  brackets: the ']' (0 to 2) that
  // a text written just before leaves for this one to continue, 0 when the
  // last thing written was not text.
  void Write(std::string_view text, bool parent_element_only, int brackets, ByteBuffer *out);

  // What the printer knows after the last Write of a non-empty text: the
  // last thing written was text (not a token element, and not ending in a
  // newline), and the ']' ending the last text escaped (a token's text
  // included).
  bool after_text() const { return after_text_; }
  bool ended_with_token() const { return ended_with_token_; }
  int brackets() const { return brackets_; }

 private:
  // A tag is copied as a block of this many bytes (its length counts);
  // longer tags are copied by length.
  static constexpr size_t kTagRoom = 32;
  struct Tag {
    char bytes[kTagRoom];
    size_t length;
    const char *long_bytes;  // the tag, when longer than kTagRoom
  };
  struct CodeTags {
    bool element = false;
    Tag start{}, end{};
  };
  static void SetTag(Tag *tag, const std::string &bytes);
  static char *PutTag(const Tag &tag, char *to);
  // Write for a text that holds no byte the escaping stops at, when every
  // tag is short: each piece is copied as it is, in fixed-size blocks.
  // kBlock: bytes copied per tag (kTagRoom, or half when every tag fits).
  template <size_t kBlock>
  void WritePlain(std::string_view text, bool parent_element_only, ByteBuffer *out);
  // Write for any other text when every tag is short.
  void WriteEscaped(std::string_view text, bool parent_element_only, int brackets, ByteBuffer *out);

  // The bytes around a token as WritePlain copies them: an element's
  // start tag (after a newline when the parent has element-only content)
  // and end tag, both empty for a code without element.  Entry kCodes
  // stands for any code out of range.
  struct PlainTags {
    char start[kTagRoom];
    char end[kTagRoom];
    size_t start_length = 0, end_length = 0;
    bool element = false;
  };
  using PlainTagTable = std::array<PlainTags, FSA_Tokenizer::kCodes + 1>;

  FSA_Tokenizer &tokenizer_;
  std::array<CodeTags, FSA_Tokenizer::kCodes> tags_;
  std::array<PlainTagTable, 2> plain_{};  // by parent_element_only
  bool short_tags_ = true;  // every PlainTags entry fits its room
  bool half_tags_ = true;   // ... and half of it
  bool after_text_ = false;
  bool ended_with_token_ = false;
  int brackets_ = 0;
};

#endif
