// TokenWriter (see token_writer.h).  The state kept through a text node is
// the part of the printer's newline state that decides bytes in the XML
// dialect's normal style: whether text was written last, and how many ']'
// ended it.
#include "tokenizer/token_writer.h"

#include <cstring>

#include "xmldoc/api/xml_text_escape.h"

void TokenWriter::WriteText(std::string_view text, ByteBuffer *out) {
  if (text.empty()) return;  // an empty text node prints nothing
  if (!after_text_) brackets_ = 0;
  char *to = out->Reserve(text.size() * kEscapedXmlTextGrowth);
  out->Commit(EscapeXmlText(text.data(), text.size(), &brackets_, to));
  after_text_ = text.back() != '\n';
  ended_with_token_ = false;
}

void TokenWriter::Write(std::string_view text, bool parent_element_only, int brackets,
                        ByteBuffer *out) {
  after_text_ = true;
  brackets_ = brackets;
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
    char *to = out->Reserve(1 + tags.start.size() + token.size() * kEscapedXmlTextGrowth +
                            tags.end.size());
    if (parent_element_only) *to++ = '\n';
    std::memcpy(to, tags.start.data(), tags.start.size());
    to += tags.start.size();
    if (!token.empty()) {
      brackets_ = 0;  // the token's text follows its start tag
      to = EscapeXmlText(token.data(), token.size(), &brackets_, to);
    }
    std::memcpy(to, tags.end.data(), tags.end.size());
    out->Commit(to + tags.end.size());
    after_text_ = false;
    ended_with_token_ = true;
  }
  WriteText(tokenizer_.left_prepend_view(), out);
}
