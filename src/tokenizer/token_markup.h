// The bytes that surround every token once its element is printed: per
// token code the start tag and the end tag of the token element, as the
// printer writes them for the element that tokenize_item makes.  With them,
// tokens can be written straight into an output buffer, by any thread,
// without making (and freeing) an element per token.
#ifndef QX_TOKENIZER_TOKEN_MARKUP_H
#define QX_TOKENIZER_TOKEN_MARKUP_H

#include <array>
#include <string>

#include "fsa/fsa_tokenizer.h"
#include "xmldoc/api/sgmllib.h"

class TokenMarkup {
 public:
  struct Tags {
    bool element = false;  // false: the code has no category, its tokens stay text
    std::string start;     // "<w>", with the category attribute when asked for
    std::string end;       // "</w>", after a newline for element-only elements
  };

  // The tags of every category of tokenizer, made through doctype exactly
  // as tokenize_item makes its elements (markup: the name of every token
  // element, else the category; attr: the attribute that names the
  // category), for an output file opened with write_flags (its style and
  // options).  complete() is false when the element of some category
  // cannot be made: such tokens must go through tokenize_item, which
  // reports each of them.
  TokenMarkup(const FSA_Tokenizer &tokenizer, VYL_Doctype_I *doctype, const Char *markup,
              const Char *attr, int write_flags);

  bool complete() const { return complete_; }
  const Tags &tags(int code) const { return tags_[static_cast<size_t>(code)]; }

 private:
  std::array<Tags, FSA_Tokenizer::kCodes> tags_;
  bool complete_ = true;
};

#endif
