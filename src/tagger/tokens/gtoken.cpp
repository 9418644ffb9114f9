// The text and white-space parts of the token classes: copies under the
// owns-text flag.
#include "tagger/tokens/gtoken.h"

#include <cstring>

namespace {

// Copies text (length bytes and its NUL) into the inline room when it fits,
// else into a new block kept in heap; returns the copy. The heap block of an
// earlier text is released either way.
template <std::size_t N>
const char* copy_text(const char* text, std::size_t length, char (&room)[N], std::unique_ptr<char[]>& heap) {
  if (length < N) {
    std::memcpy(room, text, length + 1);
    heap.reset();
    return room;
  }
  auto copy = std::make_unique<char[]>(length + 1);
  std::memcpy(copy.get(), text, length + 1);
  heap = std::move(copy);
  return heap.get();
}

}  // namespace

GToken::GToken(const char* text, bool owns_text) { take(text, owns_text); }

GToken::GToken(const GToken& other) { take(other.text_, other.owns_); }

GToken& GToken::operator=(const GToken& other) {
  if (this != &other) take(other.text_, other.owns_);
  return *this;
}

GToken::~GToken() = default;

void GToken::take(const char* text, bool owns_text) {
  owns_ = owns_text;
  length_ = text ? std::strlen(text) : 0;
  if (text && owns_text) {
    text_ = copy_text(text, length_, inline_, owned_);
  } else {
    owned_.reset();
    text_ = text;
  }
}

GTokenWS::GTokenWS(const char* text, const char* white_space, bool owns_text) : GToken(text, owns_text) {
  take(white_space, owns_text);
}

GTokenWS::GTokenWS(const GTokenWS& other) : GToken(other) { take(other.ws_, other.owns_text()); }

GTokenWS& GTokenWS::operator=(const GTokenWS& other) {
  if (this != &other) {
    GToken::operator=(other);
    take(other.ws_, other.owns_text());
  }
  return *this;
}

GTokenWS::~GTokenWS() = default;

void GTokenWS::take(const char* white_space, bool owns) {
  if (white_space && owns) {
    ws_ = copy_text(white_space, std::strlen(white_space), inline_, owned_);
  } else {
    owned_.reset();
    ws_ = white_space;
  }
}

GTokenLn::~GTokenLn() = default;
