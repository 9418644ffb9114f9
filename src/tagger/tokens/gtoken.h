// The token class family: a text and the parts that token kinds add to it.
//
// GToken holds the text. The other classes each add one part and derive from
// GToken virtually, so that a class combining several parts still holds one
// text: GTokenWS adds the white space that preceded the token, GTokenLn three
// position numbers, GTokenAssoc an associated value (for TToken the document
// element the token was read from). The combinations list every part they
// combine among their virtual bases.
//
// With the owns-text flag set, the text and the white space are copied when
// the token is made and freed with it; without it they are borrowed and must
// outlive the token. Copies keep the flag of the token they copy. Short owned
// texts are kept inside the token, so most tokens need no allocation.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

class GToken {
 public:
  GToken() = default;
  GToken(const char* text, bool owns_text);
  GToken(const GToken& other);
  GToken& operator=(const GToken& other);
  virtual ~GToken();

  // The text, or null when the token has none.
  const char* text() const { return text_; }
  // Its length in bytes (0 for none).
  std::size_t text_length() const { return length_; }
  bool owns_text() const { return owns_; }
  // A token equals a string when its text is byte-wise equal to it (a token
  // without text equals nothing).
  bool text_equals(const char* s) const { return text_ && s && std::strcmp(text_, s) == 0; }
  bool operator==(const char* s) const { return text_equals(s); }

 private:
  void take(const char* text, bool owns_text);

  static constexpr std::size_t kInline = 24;
  const char* text_ = nullptr;
  std::size_t length_ = 0;
  std::unique_ptr<char[]> owned_;
  bool owns_ = false;
  char inline_[kInline];
};

class GTokenWS : public virtual GToken {
 public:
  GTokenWS() = default;
  GTokenWS(const char* text, const char* white_space, bool owns_text);
  GTokenWS(const GTokenWS& other);
  GTokenWS& operator=(const GTokenWS& other);
  ~GTokenWS() override;

  // The white space in front of the token, or null for none.
  const char* white_space() const { return ws_; }
  // True when something (even a single blank) stands between this token and
  // the one before it.
  bool has_white_space() const { return ws_ && *ws_; }

 private:
  void take(const char* white_space, bool owns);

  static constexpr std::size_t kInline = 8;
  const char* ws_ = nullptr;
  std::unique_ptr<char[]> owned_;
  char inline_[kInline];
};

class GTokenLn : public virtual GToken {
 public:
  static constexpr int kPositions = 3;

  GTokenLn() = default;
  GTokenLn(const char* text, bool owns_text) : GToken(text, owns_text) {}
  ~GTokenLn() override;

  // Position number i (0 to 2); -1 until set.
  int position(int i) const { return positions_[i]; }
  void set_position(int i, int value) { positions_[i] = value; }

 private:
  int positions_[kPositions] = {-1, -1, -1};
};

template <class T>
class GTokenAssoc : public virtual GToken {
 public:
  GTokenAssoc() = default;
  GTokenAssoc(const char* text, bool owns_text) : GToken(text, owns_text) {}
  ~GTokenAssoc() override = default;

  // The associated value; value-initialised (null for pointers) until set.
  const T& assoc() const { return assoc_; }
  void set_assoc(const T& value) { assoc_ = value; }

 private:
  T assoc_{};
};

class GTokenWSLn : public virtual GTokenLn, public virtual GTokenWS, public virtual GToken {
 public:
  GTokenWSLn() = default;
  GTokenWSLn(const char* text, const char* white_space, bool owns_text)
      : GToken(text, owns_text), GTokenWS(text, white_space, owns_text) {}
  ~GTokenWSLn() override = default;
};

template <class T>
class GTokenWSAssoc : public virtual GTokenAssoc<T>, public virtual GTokenWS, public virtual GToken {
 public:
  GTokenWSAssoc() = default;
  GTokenWSAssoc(const char* text, const char* white_space, bool owns_text)
      : GToken(text, owns_text), GTokenWS(text, white_space, owns_text) {}
  ~GTokenWSAssoc() override = default;
};

template <class T>
class GTokenLnAssoc : public virtual GTokenAssoc<T>, public virtual GTokenLn, public virtual GToken {
 public:
  GTokenLnAssoc() = default;
  GTokenLnAssoc(const char* text, bool owns_text) : GToken(text, owns_text) {}
  ~GTokenLnAssoc() override = default;
};

template <class T>
class GTokenWSLnAssoc : public virtual GTokenWSLn,
                        public virtual GTokenLnAssoc<T>,
                        public virtual GTokenWSAssoc<T>,
                        public virtual GTokenAssoc<T>,
                        public virtual GTokenLn,
                        public virtual GTokenWS,
                        public virtual GToken {
 public:
  GTokenWSLnAssoc() = default;
  GTokenWSLnAssoc(const char* text, const char* white_space, bool owns_text)
      : GToken(text, owns_text), GTokenWS(text, white_space, owns_text) {}
  ~GTokenWSLnAssoc() override = default;
};
