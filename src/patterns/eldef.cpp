// Element definitions (see eldef.h).  The three parsers share one error
// path: a malformed text throws PatternError inside this file; the public
// entry points turn it into the message and the end of the program, the Try
// variant into a returned message.
#include "patterns/eldef.h"

#include <stdlib.h>
#include <string.h>

#include "patterns/item_build.h"
#include "xmldoc/parser/stdio16.h"
#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

namespace {

// Carries the complete message, line feed included, from the point of failure to the entry point
// that prints or returns it.
struct PatternError {
  std::string message;
};

constexpr const char *kOutOfMemory = "Out of memory while parsing a pattern\n";

// Quotes the text from the given position to its end, so the message shows where the malformed
// part begins.
[[noreturn]] void Fail(const Char *text) {
  throw PatternError{std::string("Error in parsing pattern ") + text + "\n"};
}

// salloc for the parsers: a failure becomes the parse error.
void *Allocate(size_t size) {
  void *block = salloc(size);
  if (!block) throw PatternError{kOutOfMemory};
  return block;
}

// A new NUL-terminated copy of n bytes, or null when memory runs out.
Char *TryCopyRange(const Char *text, size_t n) {
  Char *copy = static_cast<Char *>(salloc(n + 1));
  if (!copy) return nullptr;
  memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

// The same for the parsers.
Char *CopyRange(const Char *text, size_t n) {
  Char *copy = TryCopyRange(text, n);
  if (!copy) throw PatternError{kOutOfMemory};
  return copy;
}

bool IsBlank(Char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Stops at the terminating NUL, which is not a blank, so callers can test the result without a
// length.
const Char *SkipBlanks(const Char *p) {
  while (IsBlank(*p)) ++p;
  return p;
}

// Runs a parser; on a malformed text prints the message and ends the program.
template <typename F>
auto OrExit(F &&parse) -> decltype(parse()) {
  // Only PatternError is handled. By the time it arrives here the parser has already freed its
  // partial list.
  try {
    return parse();
  } catch (const PatternError &e) {
    QXSTD_eputs(e.message.c_str());
    exit(1);
  }
}

// Splits a value into segments, each an optional literal followed by an optional view and query.
// "X_<{p}::./W>_Y" gives two: the literal "X_" with view "{p}" and query "./W", then the literal
// "_Y" alone. A null or empty text gives a null list.
ParsedPattern *ParsePatterns(const Char *text) {
  ParsedPattern *head = nullptr, **tail = &head;
  try {
    for (const Char *p = text; p && *p;) {
      ParsedPattern *pattern = static_cast<ParsedPattern *>(Allocate(sizeof(ParsedPattern)));
      // The node is zeroed and linked before its fields are filled, so a failure at any later step
      // can free the whole list, this node included.
      init_ParsedPattern(pattern);
      *tail = pattern;
      tail = &pattern->next;
      const Char *open = strchr(p, '<');
      size_t literal = open ? size_t(open - p) : strlen(p);
      if (literal > 0) pattern->prepend_str = CopyRange(p, literal);
      if (!open) break;
      // The first "::" after the "<" ends the view and the first ">" after that ends the query, so
      // a view cannot contain "::" and a query cannot contain ">".
      const Char *sep = strstr(open + 1, "::");
      const Char *close = sep ? strchr(sep + 2, '>') : nullptr;
      if (!sep || !close) Fail(p);
      pattern->attr_val_bit = CopyRange(open + 1, size_t(sep - open - 1));
      std::string query(sep + 2, size_t(close - sep - 2));
      std::string error;
      pattern->query_bit = KORB_TryParseEQuery(nullptr, query.c_str(), &error);
      // The query parser's own message takes precedence; a null query without a message falls back
      // to the general one.
      if (!error.empty()) throw PatternError{error};
      if (!pattern->query_bit) Fail(p);
      p = close + 1;
    }
  } catch (...) {
    free_ParsedPattern(head);
    throw;
  }
  return head;
}

// Reads NAME=VALUE pairs up to a "]" or the end of the text. From "C=ZZ X='<{p}::./W>']" it makes
// C with the value ZZ and X with the quoted pattern, and whatever follows the "]" is not looked
// at.
AttrDefinition *ParseDefinitions(const Char *text) {
  AttrDefinition *head = nullptr, **tail = &head;
  try {
    for (const Char *p = text; p;) {
      const Char *start = p;
      p = SkipBlanks(p);
      if (!*p || *p == ']') break;
      AttrDefinition *def = static_cast<AttrDefinition *>(Allocate(sizeof(AttrDefinition)));
      init_AttrDefinition(def);
      *tail = def;
      tail = &def->next;
      // A leading "~" makes the definition produce a child element instead of an attribute; the
      // mark is not part of the name.
      if (*p == '~') {
        def->attr_item = 1;
        ++p;
      }
      const Char *name = p;
      while (*p && *p != '=' && !IsBlank(*p)) ++p;
      if (p == name) Fail(start);
      def->attr_name = CopyRange(name, size_t(p - name));
      p = SkipBlanks(p);
      if (*p != '=') Fail(start);
      p = SkipBlanks(p + 1);
      const Char *value = p;
      size_t length;
      // The value ends at the next quote of the same kind, so the other kind may appear inside it.
      // Without quotes a blank or "]" ends the value, so a pattern containing either has to be
      // quoted.
      if (*p == '\'' || *p == '"') {
        const Char *close = strchr(p + 1, *p);
        if (!close) Fail(start);
        value = p + 1;
        length = size_t(close - value);
        p = close + 1;
      } else {
        while (*p && *p != ']' && !IsBlank(*p)) ++p;
        length = size_t(p - value);
      }
      def->attr_val_pattern = CopyRange(value, length);
      // The raw value is stored first and parsed from that copy, which is already terminated at
      // the value's end, so the pattern parser cannot run on into the next definition.
      def->parsed_pattern = ParsePatterns(def->attr_val_pattern);
    }
  } catch (...) {
    free_AttrDefinition(head);
    throw;
  }
  return head;
}

// The label runs to the first "[" or blank. Blanks may stand before the bracket, as in "W
// [C=NNP]", but any other text after the label is an error. A label alone gives a specification
// with no definitions.
ParsedElementSpec *ParseSpec(const Char *text) {
  const Char *p = SkipBlanks(text);
  const Char *label = p;
  while (*p && *p != '[' && !IsBlank(*p)) ++p;
  ParsedElementSpec *eldef = static_cast<ParsedElementSpec *>(Allocate(sizeof(ParsedElementSpec)));
  // Both pointers are cleared before the try block because the handler passes them to
  // free_ParsedElementSpec, whichever step failed.
  eldef->label = nullptr;
  eldef->attr = nullptr;
  try {
    eldef->label = CopyRange(label, size_t(p - label));
    p = SkipBlanks(p);
    if (*p == '[')
      eldef->attr = ParseDefinitions(p + 1);
    else if (*p)
      Fail(text);
  } catch (...) {
    free_ParsedElementSpec(eldef);
    throw;
  }
  return eldef;
}

// Sets (or adds) the element's text; false, with the element unchanged,
// when memory runs out.
bool SetText(VYL_Item *item, const std::string &value) {
  // Copying before anything is touched is what keeps the element unchanged on failure. The copy
  // then belongs to the text node, or is released if no node could be added.
  Char *copy = TryCopyRange(value.data(), value.size());
  if (!copy) return false;
  // Only the first text node is replaced; later text nodes and child elements stay where they are.
  for (VYL_Data *d = item->data; d; d = d->next) {
    if (d->type != VYL_text_data) continue;
    sfree(d->first);
    d->first = copy;
    return true;
  }
  if (AddTextData(item, copy, nullptr)) return true;
  sfree(copy);
  return false;
}

}  // namespace

// Writes to error only when parsing fails, so a null text returns null and leaves the string as
// the caller set it.
KORB_ParsedElementSpec TryParseElementSpec(const Char *text, std::string *error) {
  if (!text) return nullptr;
  try {
    return ParseSpec(text);
  } catch (const PatternError &e) {
    if (error) *error = e.message;
    return nullptr;
  }
}

KORB_ParsedElementSpec ParseElementSpec(const Char *text) {
  if (!text) return nullptr;
  return OrExit([&] { return ParseSpec(text); });
}

AttrDefinition *ParseAttrDefinition(const Char *text) {
  if (!text) return nullptr;
  return OrExit([&] { return ParseDefinitions(text); });
}

ParsedPattern *ParseAttrPattern(const Char *text) {
  if (!text) return nullptr;
  return OrExit([&] { return ParsePatterns(text); });
}

// All-zero is the state the free functions and the parsers' error handlers rely on: unset pointers
// are null and the list ends here.
void init_ParsedPattern(ParsedPattern *pattern) {
  if (pattern) memset(pattern, 0, sizeof *pattern);
}

void init_AttrDefinition(AttrDefinition *def) {
  if (def) memset(def, 0, sizeof *def);
}

// Frees the whole chain from this node on, so a node must be unlinked first if the rest is to
// survive. The next pointer is read before its node is released.
void free_ParsedPattern(ParsedPattern *pattern) {
  while (pattern) {
    ParsedPattern *next = pattern->next;
    sfree(pattern->prepend_str);
    sfree(pattern->attr_val_bit);
    FreeEQuery(pattern->query_bit);
    sfree(pattern);
    pattern = next;
  }
}

// Also releases each definition's parsed pattern list, which the definition owns.
void free_AttrDefinition(AttrDefinition *def) {
  while (def) {
    AttrDefinition *next = def->next;
    sfree(def->attr_name);
    sfree(def->attr_val_pattern);
    free_ParsedPattern(def->parsed_pattern);
    sfree(def);
    def = next;
  }
}

void free_ParsedElementSpec(KORB_ParsedElementSpec eldef) {
  if (!eldef) return;
  sfree(eldef->label);
  free_AttrDefinition(eldef->attr);
  sfree(eldef);
}

const Char *get_item_label(const ParsedElementSpec *eldef) { return eldef ? eldef->label : nullptr; }

// Appends each segment's literal, then the view of every element its query finds, with no
// separator. With "<{p}_{#}::./W>" and one W with p=NN and text book, the result is "NN_book"; a
// second match would follow it directly. A null base leaves just the literals.
std::string AttrDefinitionValue(const AttrDefinition *def, VYL_Item *base) {
  std::string value;
  for (const ParsedPattern *p = def ? def->parsed_pattern : nullptr; p; p = p->next) {
    if (p->prepend_str) value += p->prepend_str;
    if (!p->attr_val_bit || !p->query_bit || !base) continue;
    // Passing the previous match back in continues the search after it, and null starts it, so the
    // base must not be altered during the loop.
    for (VYL_Item *found = RetrieveEQueryItem(base, p->query_bit, nullptr); found;
         found = RetrieveEQueryItem(base, p->query_bit, found))
      value += RenderView(found, p->attr_val_bit, 0);
  }
  return value;
}

// Applies the definitions in order and carries on after a failure, returning 0 if any failed.
// Without an outer element the queries run on the item itself, so a later definition can see what
// an earlier one has added.
int AddAttributeSet(VYL_Item *item, const ParsedElementSpec *eldef, VYL_Item *outer) {
  if (!item || !eldef) return 0;
  int ok = 1;
  for (const AttrDefinition *def = eldef->attr; def; def = def->next) {
    std::string value = AttrDefinitionValue(def, outer ? outer : item);
    // The name "#" stands for the element's text. It is tested before the child-element mark, so
    // "~#" sets the text too.
    if (strcmp(def->attr_name, "#") == 0) {
      if (!SetText(item, value)) ok = 0;
    } else if (def->attr_item) {
      VYL_Item *child = MakeItem(item->doctype, def->attr_name, value.c_str());
      if (!child || !AddItemToEnd(item, child)) {
        // A child that could not be attached has no owner yet, so it is released here.
        FreeItem(child);
        ok = 0;
      }
    } else if (!KORB_AddAttrVal(item, def->attr_name, value.c_str())) {
      ok = 0;
    }
  }
  return ok;
}

// Starts from the given text and passes no outer element, so the definitions are evaluated against
// the new element. A definition for "#" therefore replaces that text.
VYL_Item *MakeFullItem(VYL_Doctype_I *doctype, const ParsedElementSpec *eldef, const Char *text) {
  if (!eldef) return nullptr;
  VYL_Item *item = MakeItem(doctype, eldef->label, text);
  if (item) AddAttributeSet(item, eldef, nullptr);
  return item;
}

VYL_Data *MakeDataWithFullItem(VYL_Doctype_I *doctype, const ParsedElementSpec *eldef,
                               const Char *text) {
  return NewDataHoldingItem(doctype, MakeFullItem(doctype, eldef, text));
}

VYL_Item *MakeFullItemAndInsertAfter(VYL_Doctype_I *doctype, VYL_Item *item,
                                     const ParsedElementSpec *eldef, const Char *text) {
  // Checked before anything is built: an element without a parent has no content list to insert
  // into, and building first would leave a new node with no owner.
  if (!item || !item->in) return nullptr;
  return InsertItemNodeAfter(item, MakeDataWithFullItem(doctype, eldef, text));
}

void el_def_help(FILE16 *stream, int n) {
  // The array's length is not handed to help_str, so the closing null has to stay last when lines
  // are added.
  static const char *const kLines[] = {
      "ELDEF - element definition which specifies element label and attributes:",
      "  LABEL[ATTR=<VAL-DEF> .. ATTR=<VAL-DEF> ]   where  ",
      "    VAL-DEF is either a string in which case the attribute ",
      "        will be set literally: W[C=NNP] ==> <W C=NNP> ",
      "   or it is a <VIEW::EQUERY>  so a partlicular field specified by the VIEW",
      "   from an element specified by EQUERY will be assigned to the attribute",
      "Example: element <W p=NN>book</W> ",
      "         wrap in  P[C=ZZ X='<{p}_{#}::./W>'] ",
      "         result   <P C=ZZ X='NN_book'><W p=NN>book</W></P> ",
      nullptr};
  help_str(stream, n, kLines);
}
