// Tokenized text written straight as output bytes: the text between tokens
// escaped as the printer escapes character data, every token inside the
// tags of its category.  The bytes are those that printing the element
// rewritten by tokenize_item would give, for an output file of the XML
// dialect in normal style.
#ifndef QX_TOKENIZER_TOKEN_WRITER_H
#define QX_TOKENIZER_TOKEN_WRITER_H

#include <string_view>

#include "fsa/fsa_tokenizer.h"
#include "tokenizer/byte_buffer.h"
#include "tokenizer/token_markup.h"

class TokenWriter {
 public:
  TokenWriter(FSA_Tokenizer &tokenizer, const TokenMarkup &markup)
      : tokenizer_(tokenizer), markup_(markup) {}

  // Starts the content of a tokenized element (just after its start tag).
  // parent_element_only: the element has element-only content, so the
  // printer puts a newline before every token element.
  void StartElement(bool parent_element_only) {
    parent_element_only_ = parent_element_only;
    after_text_ = false;
    brackets_ = 0;
  }
  // Appends the output of one text node of the element to out.
  void Write(std::string_view text, ByteBuffer *out);

 private:
  void WriteText(std::string_view text, ByteBuffer *out);

  FSA_Tokenizer &tokenizer_;
  const TokenMarkup &markup_;
  bool parent_element_only_ = false;
  // What the printer knows of the output so far: the last thing written
  // was text (so a "]]" at its end may join a ">" that follows).
  bool after_text_ = false;
  int brackets_ = 0;
};

#endif
