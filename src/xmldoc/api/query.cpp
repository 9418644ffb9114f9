// The query compiler, FreeQuery and the query dumps.
//
// The compiler is a one-pass recursive-descent reader over the query text:
// ParseQueryQ splits the text at "/" and ParseOneQueryQ reads one term (a
// pattern with its qualifier, its alternatives and an optional star).  Names
// are resolved against the doctype as they are read, so that a compiled query
// holds unique names (and element summaries) and matching compares pointers;
// without a doctype every name is a private copy compared case-insensitively.
// Every error prints its message and makes the result null, except a missing
// "]", after which the query compiled so far is returned.
#include "xmldoc/api/query.h"

#include <ctype.h>
#include <string.h>

#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/parser/stdio16.h"
#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

// Turns query text into a linked list of terms, and prints and frees such lists. ParseQueryQ has
// ParseOne read the terms in turn; below it ReadTerm, ReadPattern, ReadQualifier and ReadTest
// share one text position, passed by reference, and a constant Compiler. Terms and tests are
// linked in as soon as they are allocated, so a failure deep down only returns a Status and
// ParseOne frees what was built. With a doctype, the names and summaries in a query belong to that
// doctype, which must outlive the query. A static object registers the hooks at start-up. The
// table below is indexed by operator value.
const char *const VYL_QueryOpNames[12] = {"error", "no_op", "=",  "!=", "~",  "!~",
                                          "<",     ">=",    ">",  "<=", "?",  "!?"};

namespace {

// The first four are message numbers for Report. kMaxName is the longest name in Chars, and name
// buffers here have one more for the NUL. A longer element name is an error, while a longer
// attribute name is cut with a warning.
enum {
  kQueryError = 34,      // query syntax and unknown names
  kQueryAttrError = 20,  // attribute names in qualifiers
  kQueryValueError = 23, // operators and values in qualifiers
  kNullPointer = 40,
  kMaxName = 255
};

void Report(int number, int severity, const char *format, ...) QXSTD_PRINTF(3, 4);
// Prints the text first and raises the number afterwards. It does not end the parse by itself: a
// caller that must stop still has to return a failure.
void Report(int number, int severity, const char *format, ...) {
  va_list args;
  va_start(args, format);
  QXSTD_veprintf(format, args);
  va_end(args);
  QXSTD_RAISE(number, severity);
}

// Chars from 0x80 up count as name characters, so names outside ASCII are not split. The unsigned
// parameter matters: isalnum is undefined for negative values other than EOF.
bool IsNameChar(unsigned char c) {
  return isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c >= 0x80;
}

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const Char *SkipSpace(const Char *p) {
  while (IsSpace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// The characters that end an element name.
bool EndsName(Char c) { return c == '\0' || c == '*' || c == '/' || c == '[' || c == '|'; }

// Takes exactly length Chars, so the source may be a slice of the query text with no NUL after it.
// A length of 0 gives an allocated empty string, not null; null means that salloc failed. The
// caller owns the copy and releases it with sfree.
Char *CopyName(const Char *name, int length) {
  Char *copy = static_cast<Char *>(salloc(size_t(length) + 1));
  if (!copy) return nullptr;
  memcpy(copy, name, size_t(length));
  copy[length] = '\0';
  return copy;
}

void UpperCase(Char *text) {
  for (; *text; ++text) *text = Char(toupper(static_cast<unsigned char>(*text)));
}

// Values of these kinds are names, so nSGML doctypes hold them in upper case.
bool ValueIsName(VYL_AVType kind) {
  // ReadTest upper-cases values of these kinds so that a value typed in lower case can equal the
  // stored one. Other kinds keep the case in which they were typed.
  switch (kind) {
    case VYL_attr_nums:
    case VYL_attr_id:
    case VYL_attr_refid:
    case VYL_attr_refids:
    case VYL_attr_float:
    case VYL_attr_token:
    case VYL_attr_tokens:
    case VYL_attr_notation:
      return true;
    default:
      return false;
  }
}

void FreeTests(VYL_QueryAttr_I *test, int string_names) {
  while (test) {
    VYL_QueryAttr_I *next = test->next;
    // The operator tells which member of value is in use, so it must agree with what ReadTest
    // stored. For the two pattern operators the source text is held apart, in pattern.
    if (test->op == qop_match || test->op == qop_nomatch) {
      if (test->value.regex) kxregfree(test->value.regex);
    } else {
      sfree(test->value.string);
    }
    sfree(test->pattern);
    // Without string names the pointer belongs to the doctype and must not be freed here.
    if (string_names) sfree(const_cast<Char *>(test->name));
    sfree(test);
    test = next;
  }
}

// One term record and its alternatives (not the terms below it).
void FreeTerm(VYL_Query_I *term) {
  while (term) {
    VYL_Query_I *alternative = term->alternative;
    FreeTests(term->tests, term->stringNames);
    if (term->stringNames) sfree(const_cast<Char *>(term->name));
    sfree(term);
    term = alternative;
  }
}

// After failed, ParseOne frees the term and gives null. After partial, the term is kept and the
// caller must stop reading, since the text is used up.
enum class Status { ok, failed, partial };  // partial: a missing "]" ended the text

// State of one compilation.
struct Compiler {
  // Null means that names are kept as private copies and that no summaries are looked up.
  VYL_Doctype_I *doctype;
  int regex;        // "=" and "!=" compile as "~" and "!~"
  bool nsgml;       // names (and name-valued values) are upper case
};

VYL_Query_I *NewTerm(const Compiler &c) {
  VYL_Query_I *term = static_cast<VYL_Query_I *>(salloc(sizeof(VYL_Query_I)));
  if (!term) return nullptr;
  // -1 stands for no numeric qualifier. 0 cannot serve, because "[0]" stores 0 as an index.
  term->index = -1;
  term->name = nullptr;
  term->summary = nullptr;
  term->tests = nullptr;
  term->kind = qu_norm;
  term->next = term->previous = term->alternative = nullptr;
  // Records who owns the names of this term and its tests. It is set before any name is resolved,
  // so that freeing a half-built term does the right thing.
  term->stringNames = c.doctype ? 0 : 1;
  return term;
}

// The element name of a term: its unique name and summary, or a private copy.
Status ResolveElement(const Compiler &c, VYL_Query_I *term, const Char *name, int length) {
  Char upper[kMaxName + 1];
  // The buffer holds kMaxName Chars and a NUL. ReadPattern has already turned away longer names,
  // and it does not call here for an empty one, which matters because the lookup takes length 0 to
  // mean NUL-terminated.
  memcpy(upper, name, size_t(length));
  upper[length] = '\0';
  if (c.nsgml) UpperCase(upper);
  if (!c.doctype) {
    term->name = CopyName(upper, length);
    return term->name ? Status::ok : Status::failed;
  }
  const Char *unique = upper;
  term->summary = FindElementAndName(c.doctype, &unique, length);
  if (!term->summary) {
    Report(kQueryError, QXSTD_ERROR, "GI unknown: %.*s\n", length, upper);
    return Status::failed;
  }
  // The lookup has replaced unique, so the term points at the doctype's name and not at the local
  // buffer, which is gone on return.
  term->name = unique;
  return Status::ok;
}

// The attribute name of a test: unique name (declared on the spot by XML
// doctypes) and its summary for the term's element, or a private copy.
Status ResolveAttribute(const Compiler &c, const VYL_Query_I *term, VYL_QueryAttr_I *test,
                        Char *name, int length, const VYL_AttributeSummary_I **summary_out) {
  *summary_out = nullptr;
  if (!c.doctype) {
    test->name = CopyName(name, length);
    return test->name ? Status::ok : Status::failed;
  }
  const Char *unique = name;
  if (term->summary) {
    // A local copy, because the lookup may replace the element pointer it is given, and the term
    // must keep its own.
    VYL_ElementSummary_I *element = term->summary;
    const VYL_AttributeSummary_I *summary = FindAttrSumAndName(c.doctype, &element, &unique, length);
    // An nSGML doctype must declare the attribute for this very element; a name known only from
    // other elements is refused.
    if (!summary && c.nsgml) unique = nullptr;
    if (!unique) {
      Report(kQueryAttrError, QXSTD_ERROR, "Attribute name in query string not allowed for %s: %s\n",
             term->name, name);
      return Status::failed;
    }
    *summary_out = summary;
  } else {
    // A term such as "." has no element summary, so the name is only checked against the doctype
    // as a whole. No summary comes back, and ReadTest then leaves the value's case alone.
    unique = AttrUniqueName(c.doctype, name, length);
    if (!unique) {
      Report(kQueryAttrError, QXSTD_ERROR,
             "Attribute name in query string not allowed for any element in DTD: %s\n", name);
      return Status::failed;
    }
  }
  test->name = unique;
  return Status::ok;
}

// The operator at *p (advanced past it); qop_error after the message.
VYL_QueryOp ReadOperator(const Char *&p) {
  // The "!" forms negate the operator that follows, so "!<" is qop_ge and "!>" is qop_le. There is
  // no "<=" or ">=" in the query text, although the dumps print those names.
  switch (*p) {
    case '=': ++p; return qop_eq;
    case '~': ++p; return qop_match;
    case '<': ++p; return qop_lt;
    case '>': ++p; return qop_gt;
    case '?': ++p; return qop_user;
    case '!':
      switch (p[1]) {
        case '=': p += 2; return qop_ne;
        case '~': p += 2; return qop_nomatch;
        case '<': p += 2; return qop_ge;
        case '>': p += 2; return qop_le;
        case '?': p += 2; return qop_nuser;
        default: break;
      }
      Report(kQueryValueError, QXSTD_ERROR, "Invalid comparison operator: %s", p);
      return qop_error;
    default:
      return qop_no_op;
  }
}

// The value of a test: a quoted string, a run of name characters, or empty.
Status ReadValue(const Char *&p, Char **value_out) {
  *value_out = nullptr;
  p = SkipSpace(p);
  const Char *start = p;
  int length;
  if (*p == '\'' || *p == '"') {
    // The closing quote is the next one of the same sort, with no escapes. A value holding one
    // sort of quote must therefore be written in the other, as in "it's".
    const Char *close = strchr(p + 1, *p);
    if (!close) {
      Report(kQueryValueError, QXSTD_ERROR, "Runaway string: %s", p);
      return Status::failed;
    }
    start = p + 1;
    length = int(close - start);
    p = close + 1;
  } else {
    while (IsNameChar(static_cast<unsigned char>(*p))) ++p;
    // May be 0: "[id=]" compiles to a comparison with the empty string, which differs from the
    // presence test "[id]".
    length = int(p - start);
  }
  *value_out = CopyName(start, length);
  return *value_out ? Status::ok : Status::failed;
}

// One attribute test at p (a name character or not); appended to term.
Status ReadTest(const Compiler &c, VYL_Query_I *term, const Char *&p, VYL_QueryAttr_I **tail) {
  const Char *start = p;
  while (IsNameChar(static_cast<unsigned char>(*p))) ++p;
  int length = int(p - start);
  if (length == 0) {
    Report(kQueryAttrError, QXSTD_ERROR,
           "** Error parsing query attribute string: invalid identifier near '%s'\n", p);
    return Status::failed;
  }
  Char name[kMaxName + 1];
  // p already stands after the whole name, so the Chars beyond 255 are dropped and not read as
  // another test.
  if (length > kMaxName) {
    length = kMaxName;
    memcpy(name, start, size_t(length));
    name[length] = '\0';
    Report(kQueryAttrError, QXSTD_WARNING, "Attribute name truncated to 255 chars: %s\n", name);
  } else {
    memcpy(name, start, size_t(length));
    name[length] = '\0';
  }
  if (c.nsgml) UpperCase(name);

  VYL_QueryAttr_I *test = static_cast<VYL_QueryAttr_I *>(salloc(sizeof(VYL_QueryAttr_I)));
  if (!test) return Status::failed;
  test->op = qop_no_op;
  test->name = nullptr;
  test->value.string = nullptr;
  test->next = nullptr;
  test->pattern = nullptr;
  *tail = test;  // owned by the term from here on, so that failures free it

  const VYL_AttributeSummary_I *summary = nullptr;
  if (ResolveAttribute(c, term, test, name, length, &summary) != Status::ok) return Status::failed;

  const Char *q = SkipSpace(p);
  // strchr also finds the terminating NUL of its list, so the end of the text needs its own check.
  // Without it, "[id" would go on to read an operator instead of reaching the missing-bracket
  // message.
  if (!strchr("=~<>?!", *q) || *q == '\0') return Status::ok;  // a presence test
  p = q;
  VYL_QueryOp op = ReadOperator(p);
  if (op == qop_error) return Status::failed;
  // Done before the value is read, so that the storage chosen below follows the final operator.
  if (c.regex && op == qop_eq) op = qop_match;
  if (c.regex && op == qop_ne) op = qop_nomatch;

  Char *value = nullptr;
  if (ReadValue(p, &value) != Status::ok) return Status::failed;
  // Needs the summary for the declared kind, so it applies only where the element is known and the
  // doctype is nSGML.
  if (c.nsgml && summary && ValueIsName(DeclaredValueToAVType(GetAttrDeclaredValue(summary))))
    UpperCase(value);
  // Until here the operator is qop_no_op with a null string, which is what FreeTests sees if
  // reading the value fails.
  test->op = op;
  if (op == qop_match || op == qop_nomatch) {
    // The text is stored before it is compiled. If the expression is bad, freeing the term still
    // releases it, and the dumps later print it.
    test->pattern = value;
    test->value.regex = kxregcomp(value);
    if (!test->value.regex) return Status::failed;
  } else {
    test->value.string = value;
  }
  return Status::ok;
}

// A qualifier: p is just after "[".
Status ReadQualifier(const Compiler &c, VYL_Query_I *term, const Char *&p, const Char *term_text) {
  p = SkipSpace(p);
  // An index counts only at the start of the qualifier. "[2 id=x]" gives index 2 and one test,
  // whereas in "[id 2]" the 2 is read as the name of a second presence test.
  if (isdigit(static_cast<unsigned char>(*p))) {
    long index = 0;
    for (; isdigit(static_cast<unsigned char>(*p)); ++p)
      if (index < INT32_MAX) index = index * 10 + (*p - '0');  // saturates beyond
    term->index = index > INT32_MAX ? INT32_MAX : int(index);
  }
  VYL_QueryAttr_I **tail = &term->tests;
  bool warned_data = false;
  for (;;) {
    p = SkipSpace(p);
    if (*p == ']') {
      ++p;
      return Status::ok;
    }
    if (*p == '\0') {
      Report(kQueryError, QXSTD_ERROR, "Missing close bracket: %s\n", term_text);
      return Status::partial;
    }
    // A data pattern keeps its index but gets no tests. The message comes once, the text up to the
    // bracket is skipped, and compiling goes on.
    if (term->kind == qu_data) {
      if (!warned_data)
        Report(kQueryError, QXSTD_ERROR, "Only numeric qualifier allowed for data pattern: %s\n",
               term_text);
      warned_data = true;
      ++p;  // the rest of the qualifier is passed over
      continue;
    }
    if (ReadTest(c, term, p, tail) != Status::ok) return Status::failed;
    // Moves to the link of the test just added, so the tests stay in the order of the text.
    tail = &(*tail)->next;
  }
}

// One pattern with its qualifier (no alternatives, no star).  *missing is set
// when there is neither a pattern nor a qualifier.
Status ReadPattern(const Compiler &c, VYL_Query_I *term, const Char *&p, bool *missing) {
  const Char *term_text = p;
  *missing = false;
  if (*p == '.') {
    ++p;
    // A period stands alone as a pattern, so ".x" is refused and not taken as a name.
    if (!(*p == '\0' || *p == '/' || *p == '*' || *p == '[')) {
      Report(kQueryError, QXSTD_ERROR, "Invalid GI pattern: %s\n", term_text);
      return Status::failed;
    }
    term->kind = qu_any;
  } else if (*p == '#' && (EndsName(p[1]) || IsSpace(static_cast<unsigned char>(p[1])))) {
    // Only a "#" followed by a space or an end character is the data pattern; "#x" goes to the
    // branch below as an element name.
    ++p;
    term->kind = qu_data;
  } else {
    const Char *start = p;
    while (!EndsName(*p)) ++p;
    int length = int(p - start);
    if (length > kMaxName) {
      Report(kQueryError, QXSTD_ERROR, "GI too long (>=256) in query term: %s\n", term_text);
      return Status::failed;
    }
    if (length == 0) {
      // A bare qualifier stands for any element, so "[2]" means the same as ".[2]". With nothing
      // at all, the caller is told through missing and prints the message itself.
      term->kind = qu_any;
      *missing = *p != '[';
    } else if (ResolveElement(c, term, start, length) != Status::ok) {
      return Status::failed;
    }
  }
  if (*p == '[') {
    ++p;
    return ReadQualifier(c, term, p, term_text);
  }
  return Status::ok;
}

// Looks at the alternatives too, so "a|#" followed by "/" is refused just like "#/".
bool GroupHasData(const VYL_Query_I *term) {
  for (; term; term = term->alternative)
    if (term->kind == qu_data) return true;
  return false;
}

// A term: pattern, alternatives, star.  *term_out receives what was built
// (also on failure, for the caller to free).
Status ReadTerm(const Compiler &c, const Char *&p, VYL_Query_I **term_out) {
  const Char *term_text = p;
  VYL_Query_I **slot = term_out;
  bool any_missing = false;
  for (;;) {
    VYL_Query_I *term = NewTerm(c);
    if (!term) return Status::failed;
    *slot = term;
    slot = &term->alternative;
    bool missing = false;
    Status status = ReadPattern(c, term, p, &missing);
    if (status != Status::ok) return status;
    // Only noted here and reported after the last alternative, so "|a" and "a||b" are read through
    // first.
    any_missing = any_missing || missing;
    const Char *q = SkipSpace(p);
    if (*q != '|') break;
    p = SkipSpace(q + 1);
    if (*p == '\0') {
      Report(kQueryError, QXSTD_ERROR, "Query ends after |\n");
      return Status::failed;
    }
  }
  if (any_missing) {
    Report(kQueryError, QXSTD_ERROR, "GI or . missing in query term: %s\n", term_text);
    return Status::failed;
  }
  // The star belongs to the whole group and is recorded in the kind of its first term. "a|b*"
  // makes a qu_star while b stays qu_norm; "a*|b" is refused, because after a star only "/" or the
  // end may follow.
  VYL_Query_I *term = *term_out;
  if (*p == '*') {
    if (term->kind == qu_data) {
      Report(kQueryError, QXSTD_ERROR, "Invalid GI pattern: %s\n", term_text);
      return Status::failed;
    }
    term->kind = term->kind == qu_any ? qu_anystar : qu_star;
    ++p;
  }
  if (*p == '/' && GroupHasData(term)) {
    Report(kQueryError, QXSTD_ERROR, "Data pattern must be last in query: %s\n", term_text);
    return Status::failed;
  }
  if (*p != '/' && *p != '\0') {
    Report(kQueryError, QXSTD_ERROR, "Invalid GI pattern: %s\n", term_text);
    return Status::failed;
  }
  return Status::ok;
}

// Without a doctype nsgml is false, so names keep the case in which they were typed.
Compiler MakeCompiler(VYL_Doctype_I *doctype, int regex) {
  return Compiler{doctype, regex, doctype != nullptr && !doctype->XMLMode};
}

bool CanCompile(VYL_Doctype_I *doctype, const Char *text) {
  if (!text) {
    Report(kNullPointer, QXSTD_ERROR, "ParseQuery called with a NULL query text\n");
    return false;
  }
  // Private names suit only the mode in which names are used as strings; in the other modes a
  // doctype is required.
  if (!doctype && VYL_Global_Names != VYL_use_strings) {
    Report(kQueryError, QXSTD_ERROR, "No Doctype given for ParseQuery \"%s\"\n", text);
    return false;
  }
  return true;
}

// Leaves the caller nothing to clean up after a failure: the term and its alternatives are freed
// and the output is null. On success p stands at "/" or at the NUL.
Status ParseOne(const Compiler &c, const Char *&p, VYL_Query_I **term_out) {
  *term_out = nullptr;
  Status status = ReadTerm(c, p, term_out);
  if (status == Status::failed) {
    FreeTerm(*term_out);
    *term_out = nullptr;
  }
  return status;
}

// ---- dumps ----

const char *KindName(VYL_QueryType kind) {
  static const char *const names[] = {"qu_norm", "qu_star",     "qu_any",       "qu_anystar",
                                      "qu_data", "qu_repeated", "qu_anyrepeated"};
  // The cast to unsigned turns a negative value into a large one, so a single comparison covers
  // both ends. The names must stay in the order of the VYL_QueryType values.
  return unsigned(kind) < 7 ? names[kind] : "qu_unknown";
}

const char *OpName(VYL_QueryOp op) { return unsigned(op) < 12 ? VYL_QueryOpNames[op] : "error"; }

// The compiler above sets qu_star and qu_anystar only; the two repeated kinds are accepted here as
// well.
bool IsStarred(const VYL_Query_I *term) {
  return term->kind == qu_star || term->kind == qu_anystar || term->kind == qu_anyrepeated ||
         term->kind == qu_repeated;
}

void PrintPattern(FILE16 *stream, const VYL_Query_I *term) {
  if (term->kind == qu_data)
    Fprintf(stream, "#");
  else if (term->name)
    Fprintf(stream, "%S", term->name);
  else
    Fprintf(stream, ".");
  // A term a with index 2 and the test id="x" prints as "a[ 2 id = x ]". A presence test prints as
  // "id no_op", and values lose their quotes, so the output is meant for reading and need not
  // compile back to the same query.
  if (term->index < 0 && !term->tests) return;
  Fprintf(stream, "[");
  if (term->index >= 0) Fprintf(stream, " %d ", term->index);
  for (const VYL_QueryAttr_I *t = term->tests; t; t = t->next) {
    Fprintf(stream, "%S %s ", t->name, OpName(t->op));
    if (t->op == qop_match || t->op == qop_nomatch)
      Fprintf(stream, "%s ", t->pattern ? t->pattern : "");
    else if (t->value.string)
      Fprintf(stream, "%S ", t->value.string);
  }
  Fprintf(stream, "]");
}

}  // namespace

// One term with its alternatives and star, not the terms below it.
void VYLPrintQueryTerm(FILE16 *stream, const VYL_Query_I *term, int parenthesise) {
  // The parentheses are for display only. The compiler does not know them and would take "(" as
  // part of a name.
  bool group = parenthesise && term->alternative;
  if (group) Fprintf(stream, "(");
  for (const VYL_Query_I *a = term; a; a = a->alternative) {
    if (a != term) Fprintf(stream, "|");
    PrintPattern(stream, a);
  }
  if (group) Fprintf(stream, ")");
  if (IsStarred(term)) Fprintf(stream, "*");
}

void printShortQuery(FILE16 *stream, VYL_Query query, int parenthesise) {
  if (!stream) return;
  for (const VYL_Query_I *term = query; term; term = term->next) {
    if (term != query) Fprintf(stream, "/");
    VYLPrintQueryTerm(stream, term, parenthesise);
  }
}

namespace {

void PrintTermLong(const VYL_Query_I *term, int indent) {
  Printf("%*sterm %s", indent, "", KindName(term->kind));
  if (term->kind == qu_data)
    Printf(" #");
  else if (term->name)
    Printf(" name=%S", term->name);
  if (term->index >= 0) Printf(" index=%d", term->index);
  Printf(term->stringNames ? " (string names)\n" : "\n");
  for (const VYL_QueryAttr_I *t = term->tests; t; t = t->next) {
    Printf("%*s  test %S %s", indent, "", t->name, OpName(t->op));
    if (t->op == qop_match || t->op == qop_nomatch)
      Printf(" /%s/", t->pattern ? t->pattern : "");
    else if (t->value.string)
      Printf(" \"%S\"", t->value.string);
    Printf("\n");
  }
  if (term->alternative) {
    Printf("%*s  or\n", indent, "");
    // Recursion follows the alternatives, each indented four columns deeper than the one before.
    // The terms of the next level are left to printQuery.
    PrintTermLong(term->alternative, indent + 4);
  }
}

}  // namespace

void printQuery(VYL_Query query, int indent) {
  // In C's printf a negative "*" width means left-justified with the same padding, so it would
  // still indent.
  if (indent < 0) indent = 0;
  if (!query) {
    Printf("%*s(empty query)\n", indent, "");
    return;
  }
  int level = 0;
  for (const VYL_Query_I *term = query; term; term = term->next, ++level) {
    Printf("%*slevel %d:\n", indent, "", level);
    PrintTermLong(term, indent + 2);
  }
}

// ---- compiling ----

VYL_Query_I *ParseOneQueryQ(VYL_Doctype_I *doctype, const Char **cursor, int regex) {
  // Reads a single term and, unlike ParseQueryQ, does not skip a leading "/". After "a" of "a/b"
  // the cursor stands at "/b", and the caller must step over the slash before the next call. The
  // cursor also moves when a term fails.
  if (!cursor || !CanCompile(doctype, *cursor)) return nullptr;
  Compiler c = MakeCompiler(doctype, regex);
  const Char *p = *cursor;
  VYL_Query_I *term = nullptr;
  Status status = ParseOne(c, p, &term);
  if (status == Status::partial) p += strlen(p);
  *cursor = p;
  return term;
}

VYL_Query ParseQueryQ(VYL_Doctype_I *doctype, const Char *text, int regex) {
  if (!CanCompile(doctype, text)) return nullptr;
  Compiler c = MakeCompiler(doctype, regex);
  const Char *p = text;
  if (*p == '/') ++p;
  VYL_Query head = nullptr, last = nullptr;
  for (;;) {
    VYL_Query_I *term = nullptr;
    Status status = ParseOne(c, p, &term);
    if (status == Status::failed) {
      // ParseOne has already freed the failed term, and it was never linked, so head holds just
      // the finished ones.
      FreeQuery(head);
      return nullptr;
    }
    if (last) {
      last->next = term;
      term->previous = last;
    } else {
      head = term;
    }
    last = term;
    if (status == Status::partial || *p == '\0') return head;
    ++p;  // the "/"
  }
}

VYL_Query ParseQuery(VYL_Doctype_I *doctype, const Char *text) {
  return ParseQueryQ(doctype, text, 0);
}

VYL_Query ParseQueryR(VYL_Doctype_I *doctype, const Char *text) {
  return ParseQueryQ(doctype, text, 1);
}

namespace {
VYL_Query ParseCopy(VYL_Doctype_I *doctype, const char8 *text, int regex) {
  // Passed on so that a null text gets the usual message.
  if (!text) return ParseQueryQ(doctype, nullptr, regex);
  Char *copy = CopyName(text, int(strlen(text)));
  if (!copy) return nullptr;
  VYL_Query query = ParseQueryQ(doctype, copy, regex);
  // Can go at once, because a compiled query keeps no pointers into its text: values are copied,
  // and names are copied or belong to the doctype.
  sfree(copy);
  return query;
}
}  // namespace

VYL_Query ParseQuery8(VYL_Doctype_I *doctype, const char8 *text) { return ParseCopy(doctype, text, 0); }

VYL_Query ParseQueryR8(VYL_Doctype_I *doctype, const char8 *text) {
  return ParseCopy(doctype, text, 1);
}

// Must be given the first term, since it follows next only; terms before the one given would be
// left behind. A null query is fine.
void FreeQuery(VYL_Query query) {
  while (query) {
    VYL_Query_I *next = query->next;
    FreeTerm(query);
    query = next;
  }
}

// ---- hooks for AddPCdata ----

namespace {
// The hooks carry the query as void pointer, so what this returns must go back to HookRetrieve and
// HookRelease only.
void *HookParse(VYL_Doctype_I *doctype, const Char *text) { return ParseQuery(doctype, text); }
VYL_Item *HookRetrieve(VYL_Item *item, void *query, VYL_Item *after) {
  return RetrieveQueryItem(item, static_cast<VYL_Query>(query), after);
}
void HookRelease(void *query) { FreeQuery(static_cast<VYL_Query>(query)); }

// Constant data of static lifetime: it is filled in before constructors run, and its address stays
// valid for as long as the program does.
const VYL_QueryHooks kHooks = {HookParse, HookRetrieve, HookRelease};

// Its constructor runs during static initialisation. Other static objects may be constructed
// earlier, and code that runs from them can call VYLInstallQueryHooks itself; a second call just
// passes the same table.
struct InstallAtStart {
  InstallAtStart() { VYLInstallQueryHooks(); }
} install_at_start;
}  // namespace

void VYLInstallQueryHooks(void) { VYLSetQueryHooks(&kHooks); }
