// TokenWriter (see token_writer.h).  The state kept between pieces is the
// part of the printer's newline state that decides bytes in the XML
// dialect's normal style: whether text was written last, and how many ']'
// ended it.
#include "tokenizer/token_writer.h"

#include "xmldoc/api/sgmloutput.h"

void TokenWriter::WriteText(std::string_view text, std::string *out) {
  if (text.empty()) return;  // an empty text node prints nothing
  if (!after_text_) brackets_ = 0;
  EscapeXmlText(text.data(), text.size(), &brackets_, out);
  after_text_ = text.back() != '\n';
}

void TokenWriter::Write(std::string_view text, std::string *out) {
  tokenizer_.settext(text);
  while (tokenizer_.nexttoken()) {
    WriteText(tokenizer_.left_prepend_view(), out);
    std::string_view token = tokenizer_.token_view();
    int code = tokenizer_.token_code();
    if (code < 0 || code >= FSA_Tokenizer::kCodes || !markup_.tags(code).element) {
      WriteText(token, out);  // no category: the token stays text
      continue;
    }
    const TokenMarkup::Tags &tags = markup_.tags(code);
    if (parent_element_only_) out->push_back('\n');
    out->append(tags.start);
    int brackets = 0;
    EscapeXmlText(token.data(), token.size(), &brackets, out);
    out->append(tags.end);
    after_text_ = false;
  }
  WriteText(tokenizer_.left_prepend_view(), out);
}
