// TokenWriter (see token_writer.h).  The state kept through a text node is
// the part of the printer's newline state that decides bytes in the XML
// dialect's normal style: whether text was written last, and how many ']'
// ended it.
//
// Most texts hold no byte that the escaping stops at (one vector pass over
// the text tells): their pieces are copied as they are, short ones as one
// block that may run past them, and the state is settled once at the end.
// Other texts are copied piece by piece while looking for those bytes, and
// only pieces that hold one go through the escaper.  Tags are copied as
// blocks of a fixed size, so that nothing on the way calls memcpy with a
// length it must look at.
#include "tokenizer/token_writer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Whether text holds a byte that the escaping stops at: 16 bytes at a time
// where vector compares are at hand, the rest byte by byte.
inline bool HasTextStops(std::string_view text) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(text.data());
  const size_t n = text.size();
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i amp = _mm_set1_epi8('&'), lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'),
                bracket = _mm_set1_epi8(']'), cr = _mm_set1_epi8('\r');
  __m128i found = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
    const __m128i markup = _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt));
    const __m128i closing = _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, bracket));
    found = _mm_or_si128(found, _mm_or_si128(_mm_or_si128(markup, closing), _mm_cmpeq_epi8(v, cr)));
  }
  if (_mm_movemask_epi8(found)) return true;
#endif
  for (; i < n; ++i)
    if (kVYLXmlTextStops.stop[p[i]]) return true;
  return false;
}

// Plain pieces up to this long are copied as one block.
constexpr size_t kPieceBlock = 16;

// Copies the n bytes at from to to and returns their end; to has room for
// kPieceBlock bytes more than n.  Bytes up to readable_end may be read.
inline char *PutPlain(const char *from, size_t n, const char *readable_end, char *to) {
  if (n <= kPieceBlock && size_t(readable_end - from) >= kPieceBlock)
    std::memcpy(to, from, kPieceBlock);
  else
    std::memcpy(to, from, n);
  return to + n;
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
    if (!from.element) continue;
    short_tags_ &= from.start.size() + 1 <= kTagRoom && from.end.size() <= kTagRoom;
    half_tags_ &= from.start.size() + 1 <= kTagRoom / 2 && from.end.size() <= kTagRoom / 2;
    for (int element_only = 0; element_only < 2 && short_tags_; ++element_only) {
      PlainTags &plain = plain_[static_cast<size_t>(element_only)][static_cast<size_t>(code)];
      const std::string start = (element_only ? "\n" : "") + from.start;
      std::memcpy(plain.start, start.data(), start.size());
      std::memcpy(plain.end, from.end.data(), from.end.size());
      plain.start_length = start.size();
      plain.end_length = from.end.size();
      plain.element = true;
    }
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
  if (short_tags_ && !text.empty()) {
    if (HasTextStops(text))
      WriteEscaped(text, parent_element_only, brackets, out);
    else if (half_tags_)
      WritePlain<kTagRoom / 2>(text, parent_element_only, out);
    else
      WritePlain<kTagRoom>(text, parent_element_only, out);
    return;
  }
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

// Without bytes to escape the printer's state matters only at the end: a
// non-empty plain piece leaves no ']' to continue, and the last piece
// written (the rest of the text, else the last token) decides whether text
// came last.  Per token: one room check and four block copies, with
// nothing that depends on the token's code but where its tags come from.
template <size_t kBlock>
void TokenWriter::WritePlain(std::string_view text, bool parent_element_only, ByteBuffer *out) {
  const PlainTags *const tags = plain_[parent_element_only].data();
  char *to = out->Reserve(kRoomAhead);
  char *limit = out->RoomEnd();
  const PlainTags *last = nullptr;  // of the last token
  // before_end, token_end: where the block copies of before and token may
  // read up to (their own data when nothing past them may be read).
  auto put = [&](std::string_view before, std::string_view token, const PlainTags &t,
                 const char *before_end, const char *token_end) {
    const size_t need = before.size() + token.size() + 2 * kTagRoom + 2 * kPieceBlock;
    if (size_t(limit - to) < need) [[unlikely]] {
      out->Commit(to);
      to = out->Reserve(std::max(need, kRoomAhead));
      limit = out->RoomEnd();
    }
    to = PutPlain(before.data(), before.size(), before_end, to);
    std::memcpy(to, t.start, kBlock);
    to += t.start_length;
    to = PutPlain(token.data(), token.size(), token_end, to);
    std::memcpy(to, t.end, kBlock);
    to += t.end_length;
    last = &t;
  };
  tokenizer_.settext(text);
  const char *const readable_end = tokenizer_.drained_end();
  auto drained = [&](std::string_view before, std::string_view token, int code) {
    // A drained code is one of the automaton's (0..31).
    put(before, token, tags[static_cast<unsigned>(code) % FSA_Tokenizer::kCodes], readable_end,
        readable_end);
  };
  for (;;) {
    tokenizer_.drain(drained);
    if (!tokenizer_.nexttoken()) break;
    const unsigned code = static_cast<unsigned>(tokenizer_.token_code());
    const std::string_view before = tokenizer_.left_prepend_view(), token = tokenizer_.token_view();
    put(before, token, tags[code < FSA_Tokenizer::kCodes ? code : FSA_Tokenizer::kCodes],
        before.data(), token.data());
  }
  const std::string_view rest = tokenizer_.left_prepend_view();
  if (size_t(limit - to) < rest.size()) {
    out->Commit(to);
    to = out->Reserve(rest.size());
  }
  std::memcpy(to, rest.data(), rest.size());
  to += rest.size();
  out->Commit(to);
  // A non-empty text without rest ends with its last token's last byte.
  const bool text_last = !rest.empty() || !last || !last->element;
  after_text_ = text_last && text.back() != '\n';
  ended_with_token_ = !text_last;
  brackets_ = 0;
}

// As WritePlain, but every piece is escaped, keeping the printer's state
// through the text as Write does.
void TokenWriter::WriteEscaped(std::string_view text, bool parent_element_only, int brackets,
                               ByteBuffer *out) {
  const PlainTags *const tags = plain_[parent_element_only].data();
  char *to = out->Reserve(kRoomAhead);
  char *limit = out->RoomEnd();
  bool after_text = true, ended_with_token = false;
  auto put_text = [&](std::string_view piece) {
    if (piece.empty()) return;  // an empty text node prints nothing
    if (!after_text) brackets = 0;
    to = PutEscaped(piece, &brackets, to);
    after_text = piece.back() != '\n';
    ended_with_token = false;
  };
  auto put = [&](std::string_view before, std::string_view token, const PlainTags &t) {
    const size_t need =
        (before.size() + token.size()) * kEscapedXmlTextGrowth + 2 * kTagRoom + kSlack;
    if (size_t(limit - to) < need) [[unlikely]] {
      out->Commit(to);
      to = out->Reserve(std::max(need, kRoomAhead));
      limit = out->RoomEnd();
    }
    put_text(before);
    if (!t.element) {
      put_text(token);  // no category: the token stays text
      return;
    }
    std::memcpy(to, t.start, kTagRoom);
    to += t.start_length;
    if (!token.empty()) {
      brackets = 0;  // the token's text follows its start tag
      to = PutEscaped(token, &brackets, to);
    }
    std::memcpy(to, t.end, kTagRoom);
    to += t.end_length;
    after_text = false;
    ended_with_token = true;
  };
  auto drained = [&](std::string_view before, std::string_view token, int code) {
    put(before, token, tags[static_cast<unsigned>(code) % FSA_Tokenizer::kCodes]);
  };
  tokenizer_.settext(text);
  for (;;) {
    tokenizer_.drain(drained);
    if (!tokenizer_.nexttoken()) break;
    const unsigned code = static_cast<unsigned>(tokenizer_.token_code());
    put(tokenizer_.left_prepend_view(), tokenizer_.token_view(),
        tags[code < FSA_Tokenizer::kCodes ? code : FSA_Tokenizer::kCodes]);
  }
  const std::string_view rest = tokenizer_.left_prepend_view();
  if (size_t(limit - to) < rest.size() * kEscapedXmlTextGrowth + kSlack) {
    out->Commit(to);
    to = out->Reserve(rest.size() * kEscapedXmlTextGrowth + kSlack);
  }
  put_text(rest);
  out->Commit(to);
  after_text_ = after_text;
  ended_with_token_ = ended_with_token;
  brackets_ = brackets;
}
