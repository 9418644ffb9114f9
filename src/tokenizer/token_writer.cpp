// TokenWriter (see token_writer.h).  The state kept through a text node is
// the part of the printer's newline state that decides bytes in the XML
// dialect's normal style: whether text was written last, and how many ']'
// ended it.
//
// Most tokens and most texts between them are a few plain bytes: they are
// copied while looking for the bytes that the escaping stops at, and only
// those that hold one go through the escaper.  Tags are copied as blocks of
// a fixed size, so that nothing on the way calls memcpy.
#include "tokenizer/token_writer.h"

#include <algorithm>
#include <cstring>

#include "xmldoc/api/xml_text_escape.h"

namespace {

// Room for the bytes that block copies may write past what they keep.
constexpr size_t kSlack = 64;
// Room reserved at a time.
constexpr size_t kRoomAhead = 16384;

// Writes text escaped at to and returns the end; *brackets as for
// EscapeXmlText.  Plain bytes leave no ']' to continue.
inline char *PutEscaped(std::string_view text, int *brackets, char *to) {
  const unsigned char *__restrict p = reinterpret_cast<const unsigned char *>(text.data());
  char *__restrict o = to;
  const size_t n = text.size();
  bool stop = false;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = p[i];
    o[i] = static_cast<char>(c);
    stop |= kVYLXmlTextStops.stop[c];
  }
  if (!stop) {
    *brackets = 0;
    return to + n;
  }
  return EscapeXmlText(text.data(), n, brackets, to);
}

}  // namespace

TokenWriter::TokenWriter(FSA_Tokenizer &tokenizer, const TokenMarkup &markup)
    : tokenizer_(tokenizer) {
  for (int code = 0; code < FSA_Tokenizer::kCodes; ++code) {
    const TokenMarkup::Tags &from = markup.tags(code);
    CodeTags &to = tags_[static_cast<size_t>(code)];
    to.element = from.element;
    SetTag(&to.start, from.start);
    SetTag(&to.end, from.end);
  }
}

void TokenWriter::SetTag(Tag *tag, const std::string &bytes) {
  tag->length = bytes.size();
  tag->long_bytes = bytes.size() > kTagRoom ? bytes.data() : nullptr;  // markup outlives us
  if (!tag->long_bytes) std::memcpy(tag->bytes, bytes.data(), bytes.size());
}

inline char *TokenWriter::PutTag(const Tag &tag, char *to) {
  if (tag.long_bytes)
    std::memcpy(to, tag.long_bytes, tag.length);
  else
    std::memcpy(to, tag.bytes, kTagRoom);
  return to + tag.length;
}

void TokenWriter::Write(std::string_view text, bool parent_element_only, int brackets,
                        ByteBuffer *out) {
  // The output goes through a raw pointer into room reserved ahead, and the
  // state stays in locals: per token there is one room check.
  char *to = out->Reserve(kRoomAhead);
  char *limit = out->RoomEnd();
  auto room = [&](size_t need) {
    if (size_t(limit - to) >= need) return;
    out->Commit(to);
    to = out->Reserve(std::max(need, kRoomAhead));
    limit = out->RoomEnd();
  };
  bool after_text = true, ended_with_token = false;
  auto put_text = [&](std::string_view piece) {
    if (piece.empty()) return;  // an empty text node prints nothing
    if (!after_text) brackets = 0;
    room(piece.size() * kEscapedXmlTextGrowth + kSlack);
    to = PutEscaped(piece, &brackets, to);
    after_text = piece.back() != '\n';
    ended_with_token = false;
  };
  auto put = [&](std::string_view before, std::string_view token, int code) {
    put_text(before);
    if (code < 0 || code >= FSA_Tokenizer::kCodes || !tags_[static_cast<size_t>(code)].element) {
      put_text(token);  // no category: the token stays text
      return;
    }
    const CodeTags &tags = tags_[static_cast<size_t>(code)];
    room(1 + tags.start.length + token.size() * kEscapedXmlTextGrowth + tags.end.length + kSlack);
    *to = '\n';
    to += parent_element_only;
    to = PutTag(tags.start, to);
    if (!token.empty()) {
      brackets = 0;  // the token's text follows its start tag
      to = PutEscaped(token, &brackets, to);
    }
    to = PutTag(tags.end, to);
    after_text = false;
    ended_with_token = true;
  };
  tokenizer_.settext(text);
  for (;;) {
    tokenizer_.drain(put);
    if (!tokenizer_.nexttoken()) break;
    put(tokenizer_.left_prepend_view(), tokenizer_.token_view(), tokenizer_.token_code());
  }
  put_text(tokenizer_.left_prepend_view());
  out->Commit(to);
  after_text_ = after_text;
  ended_with_token_ = ended_with_token;
  brackets_ = brackets;
}
