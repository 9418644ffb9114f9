// Extended queries (see equery.h): parsing, the text test, searches below
// an element, and view rendering.
#include "patterns/equery.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "xmldoc/parser/stdio16.h"
#include "xmldoc/parser/string16.h"
#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

namespace {

Char *CopyRange(const Char *text, size_t n) {
  Char *copy = static_cast<Char *>(salloc(n + 1));
  if (!copy) return nullptr;
  memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

// The query part: one trailing "/" dropped.
Char *QueryPart(const Char *text, size_t n) {
  if (n > 0 && text[n - 1] == '/') --n;
  return CopyRange(text, n);
}

// The rightmost "/#" splits the text, so an operand that contains "/#" itself moves the split into
// the operand.
const Char *LastMarker(const Char *text) {
  const Char *found = nullptr;
  for (const Char *p = strstr(text, "/#"); p; p = strstr(p + 1, "/#")) found = p;
  return found;
}

EQuery *NewEmptyEQuery() {
  EQuery *eq = static_cast<EQuery *>(salloc(sizeof(EQuery)));
  if (!eq) return nullptr;
  memset(eq, 0, sizeof *eq);
  // Zero would select the first text node, so the zeroed struct needs -1 here to mean any node.
  eq->data_index = -1;
  return eq;
}

// Compiles q_dat (and the expression); false on failure.
bool Compile(EQuery *eq, VYL_Doctype_I *doctype) {
  // On failure the half-built eq is left as it is; the callers release it with FreeEQuery.
  eq->q = ParseQuery(doctype, eq->q_dat);
  if (!eq->q) return false;
  if (eq->r_flag == 1) {
    eq->ch_dat_r = kxregcomp(eq->ch_dat);
    if (!eq->ch_dat_r) return false;
  }
  return true;
}

// A null text counts as a mismatch before negation, so a negated test accepts it.
bool TextMatches(const EQuery *eq, const Char *text) {
  if (!text) return false;
  if (eq->r_flag == 1) return kxregexec(eq->ch_dat_r, text) == 1;
  return strcmp(text, eq->ch_dat) == 0;
}

// Sets *wipe when strict mode meets a missing or empty value and never clears it, so the caller
// starts with false. Text split over two or more direct text nodes is joined and never sets *wipe,
// even when the result is empty.
std::string Field(const VYL_Item *item, const std::string &name, int strict, bool *wipe) {
  if (name == "#" || name == "\\#") {
    int texts = 0;
    for (VYL_Data *d = item->data; d; d = d->next)
      if (d->type == VYL_text_data) ++texts;
    if (texts <= 1) {
      const Char *t = GetPCDataBelow(item);
      if ((!t || !*t) && strict) *wipe = true;
      return t ? t : "";
    }
    std::string all;
    for (VYL_Data *d = item->data; d; d = d->next)
      if (d->type == VYL_text_data && d->first) all += static_cast<const Char *>(d->first);
    return all;
  }
  const Char *value = name == "@" ? item->label : GetAttrStringVal(item, name.c_str());
  if ((!value || !*value) && strict) *wipe = true;
  return value ? value : "";
}

}  // namespace

KORB_EQuery KORB_TryParseEQuery(VYL_Doctype_I *doctype, const Char *text, std::string *error) {
  if (!text) return nullptr;
  EQuery *eq = NewEmptyEQuery();
  if (!eq) return nullptr;
  const Char *marker = LastMarker(text);
  if (!marker) {
    eq->q_dat = QueryPart(text, strlen(text));
  } else {
    eq->q_dat = QueryPart(text, size_t(marker - text));
    const Char *p = marker + 2;
    if (*p == '[') {
      const Char *close = strchr(p, ']');
      if (!close) {
        // An unclosed bracket is the only failure that fills *error; a failed compile returns null
        // and leaves it alone, which is how KORB_ParseEQuery tells the two apart.
        if (error) *error = std::string("Error in parsing extended query ") + text + " \n";
        FreeEQuery(eq);
        return nullptr;
      }
      // atoi stops at the "]", and brackets without digits give 0, the first text node.
      eq->data_index = atoi(p + 1);
      p = close + 1;
    }
    if (*p == '!') {
      eq->neg = 1;
      ++p;
    }
    eq->r_flag = *p == '~' ? 1 : -1;
    // Steps over the operator only when there is one, so a text ending in "/#" keeps p on the
    // terminator and gets an empty literal operand.
    if (*p) ++p;
    eq->ch_dat = Strdup(p);
  }
  // The null checks come first, so Compile never runs on a text that could not be copied.
  if (!eq->q_dat || (eq->r_flag && !eq->ch_dat) || !Compile(eq, doctype)) {
    FreeEQuery(eq);
    return nullptr;
  }
  return eq;
}

KORB_EQuery KORB_ParseEQuery(VYL_Doctype_I *doctype, const Char *text) {
  std::string error;
  KORB_EQuery eq = KORB_TryParseEQuery(doctype, text, &error);
  if (!error.empty()) {
    QXSTD_eputs(error.c_str());
    exit(1);
  }
  return eq;
}

// Also takes a partly built query: fields not yet filled are still null from NewEmptyEQuery.
void FreeEQuery(KORB_EQuery eq) {
  if (!eq) return;
  if (eq->q) FreeQuery(eq->q);
  if (eq->ch_dat_r) kxregfree(eq->ch_dat_r);
  sfree(eq->q_dat);
  sfree(eq->ch_dat);
  sfree(eq);
}

KORB_EQuery CopyEQuery(const EQuery *eq) {
  if (!eq) return nullptr;
  EQuery *copy = NewEmptyEQuery();
  if (!copy) return nullptr;
  copy->r_flag = eq->r_flag;
  copy->neg = eq->neg;
  copy->data_index = eq->data_index;
  copy->q_dat = Strdup(eq->q_dat);
  if (eq->ch_dat) copy->ch_dat = Strdup(eq->ch_dat);
  // The compiled forms are made anew instead of shared, so the original and the copy can be freed
  // independently.
  if (!copy->q_dat || (eq->ch_dat && !copy->ch_dat) || !Compile(copy, nullptr)) {
    FreeEQuery(copy);
    return nullptr;
  }
  return copy;
}

int match_ch_data(const VYL_Item *item, const EQuery *eq) {
  if (!eq || eq->r_flag == 0) return 1;
  if (!item) return 0;
  bool matched = false;
  int index = 0;
  for (VYL_Data *d = item->data; d && !matched; d = d->next) {
    if (d->type != VYL_text_data) continue;
    if (eq->data_index < 0 || eq->data_index == index)
      matched = TextMatches(eq, static_cast<const Char *>(d->first));
    // index counts text nodes only, and the search ends at the chosen one. With data_index -1 this
    // is never true and the loop runs to the first match.
    if (eq->data_index == index) break;
    ++index;
  }
  // Negation applies to the overall result. If "[1]" asks for a second text node the element
  // lacks, the plain test gives 0 and the negated one 1.
  return matched != (eq->neg != 0) ? 1 : 0;
}

VYL_Item *RetrieveEQueryItem(VYL_Item *root, const EQuery *eq, VYL_Item *previous) {
  if (!root || !eq) return nullptr;
  VYL_Item *found = previous;
  // A candidate that fails the text test becomes the starting point for the next step, so the
  // search moves on past it.
  while ((found = RetrieveQueryItem(root, eq->q, found)))
    if (match_ch_data(found, eq)) return found;
  return nullptr;
}

VYL_Item *RetrieveItem(VYL_Item *item, const Char *text) {
  KORB_EQuery eq = KORB_ParseEQuery(nullptr, text);
  if (!eq) return nullptr;
  VYL_Item *found = RetrieveEQueryItem(item, eq, nullptr);
  FreeEQuery(eq);
  return found;
}

std::string RenderView(const VYL_Item *item, const Char *view, int strict) {
  std::string out;
  if (!item || !view) return out;
  for (const Char *p = view; *p;) {
    if (*p != '{') {
      out += *p++;
      continue;
    }
    const Char *close = strchr(p + 1, '}');
    // An unclosed "{" takes the rest of the view as the field name; the step below then adds no
    // brace and lands on the terminator.
    size_t n = close ? size_t(close - p - 1) : strlen(p + 1);
    bool wipe = false;
    out += Field(item, std::string(p + 1, n), strict, &wipe);
    // Literals already rendered are dropped too: strict "{@}/{p}" on an element without p gives an
    // empty string, not "W/".
    if (wipe) return std::string();
    p += 1 + n + (close ? 1 : 0);
  }
  return out;
}

Char *rewrite_item_as_string(const VYL_Item *item, const Char *view, Char *out, size_t size,
                             int strict) {
  static std::string shared;
  // Rendered before shared is overwritten, so view may point at the result of an earlier call.
  std::string text = RenderView(item, view, strict);
  if (!out) {
    shared = std::move(text);
    return shared.data();
  }
  if (size == 0) return out;
  // One byte is kept for the terminator: "book" with size 4 is cut to "boo".
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(out, text.data(), n);
  out[n] = 0;
  return out;
}

void help_str(FILE16 *stream, int n, const char *const *lines) {
  for (; lines && *lines; ++lines) {
    std::string line(n > 0 ? size_t(n) : 0, ' ');
    line += *lines;
    line += '\n';
    // The line is passed as an argument, so a percent sign in it is printed literally.
    Fprintf(stream, "%s", line.c_str());
  }
}

void view_pattern_help(FILE16 *stream, int n) {
  static const char *const kLines[] = {
      "pattern which specifies how to present the element:",
      "it is a sequence of clauses:",
      "      str{element_attribute}str      where",
      "str -- a delimeter and can be an empty string",
      "element_attribute -- either name of an attribute,",
      "                     # - PCDATA or @ - element label;",
      "Example: element <W p=NN>book</W>",
      "         pattern  _|{@}:{#}/{p}|_",
      "         result   _|W:book/NN|_ ",
      nullptr};
  help_str(stream, n, kLines);
}
