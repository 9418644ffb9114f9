// Tokenizing a document element in place: every text node of the element
// becomes the text between tokens (plain text nodes, possibly empty) and one
// token element per recognised token.  Token elements are named after the
// token's category, or all get one given name and carry the category in a
// given attribute.  Nested elements that the query selects (in their
// context) are tokenized the same way; all others stay untouched.
#ifndef QX_TOKENIZER_TOKENIZE_ITEM_H
#define QX_TOKENIZER_TOKENIZE_ITEM_H

#include "fsa/fsa_tokenizer.h"
#include "xmldoc/api/query.h"
#include "xmldoc/api/sgmllib.h"

// Rewrites item and returns it.  query: nested elements to tokenize too (null:
// none); markup: name of every token element (null: the category name);
// attr: attribute that receives the category name (null: none).  A token
// whose element the doctype cannot make stays in the text.
VYL_Item *tokenize_item(VYL_Item *item, FSA_Tokenizer &tokenizer, VYL_Doctype_I *doctype,
                        VYL_Query query, const Char *markup, const Char *attr);

// The token element of one category as tokenize_item makes it (named
// markup, else the category; the category in attr when given), or null
// when the doctype cannot make it (after the doctype's message).
VYL_Item *MakeTokenElement(VYL_Doctype_I *doctype, const Char *markup, const Char *attr,
                           const char *category);

#endif
