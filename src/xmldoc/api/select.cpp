// Matching compiled queries against items: one item against one term
// (SQMatch and its parts), a node's whole path against a query (SQSatisfy,
// ExecQueryUp, InitSegQueryUp) and the search below an item
// (RetrieveQueryData, RetrieveQueryItem).
//
// The upward match is a small dynamic programme instead of the obvious
// backtracking walk: with terms t1..tm (outermost first) and the levels
// L0 = node, L1 = its parent's holding node, ..., Ld = "above the top", the
// table entry sat[j][k] says that t1..tj match when tj stands at level k.
//   sat[0][k]  = (k == d)                       anchored at the top
//   plain tj   : sat[j][k] = tj matches Lk and sat[j-1][k+1]
//   starred tj : sat[j][k] = sat[j-1][k] or (tj matches Lk and sat[j][k+1])
// so ".*" and starred terms cost m*(d+1) steps at most, where backtracking
// over several of them is exponential.  Row j at level 0 is exactly "the
// prefix ending with tj matches the node", which InitSegQueryUp needs for
// every j; one table answers both questions.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <vector>

#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/query.h"
#include "xmldoc/parser/stdio16.h"
#include "xmldoc/std/qx-safe.h"

int (*QXVYL_User_defined_comparison)(const Char *attribute_value, const Char *test_value) = nullptr;
int debugFlag = 0;

namespace {

enum { kInternalError = 16, kValueError = 23, kNullPointer = 40 };

bool IsCharacterData(const VYL_Data *node) {
  return node->type == VYL_text_data || node->type == VYL_cdata_data ||
         node->type == VYL_eref_data;
}

bool IsStarred(VYL_QueryType kind) { return kind == qu_star || kind == qu_anystar; }

bool KnownKind(VYL_QueryType kind) { return unsigned(kind) <= unsigned(qu_data); }

// The holding node of the parent item, or null above the top.
const VYL_Data *Up(const VYL_Data *node) { return node->in ? node->in->in : nullptr; }

// The attribute record of the item that the test names.
VYL_Attr *FindTestedAttr(const VYL_Query_I *term, const VYL_Attr *chain, const Char *name) {
  if (!term->stringNames) return FindAttr(const_cast<VYL_Attr *>(chain), name);
  for (const VYL_Attr *a = chain; a; a = a->next)
    if (a->name && strcasecmp(a->name, name) == 0) return const_cast<VYL_Attr *>(a);
  return nullptr;
}

double Number(const Char *text) { return strtod(text, nullptr); }

// A group of alternatives against one node of the path.
bool GroupMatchesNode(const VYL_Query_I *term, const VYL_Data *node) {
  if (node->type == VYL_item_data) return SQMatch(term, static_cast<const VYL_Item *>(node->first));
  if (!IsCharacterData(node)) return false;
  for (const VYL_Query_I *a = term; a; a = a->alternative)
    if (a->kind == qu_data && (a->index < 0 || a->index == node->ref)) return true;
  return false;
}

// Working storage of the table, kept between calls so that matching every
// element of a streamed document does not allocate.  A user comparison
// function that itself matches queries gets storage of its own.
struct Scratch {
  std::vector<const VYL_Query_I *> terms;
  std::vector<const VYL_Data *> levels;
  std::vector<unsigned char> sat;
};

class ScratchLease {
 public:
  ScratchLease() : scratch_(busy_ ? &own_ : &shared_) { ++busy_; }
  ~ScratchLease() { --busy_; }
  Scratch &operator*() { return *scratch_; }

 private:
  static Scratch shared_;
  static int busy_;
  Scratch own_;
  Scratch *scratch_;
};
Scratch ScratchLease::shared_;
int ScratchLease::busy_ = 0;

// The dynamic programme of the head comment.  Returns sat[m][0]; when
// first_prefix is given, also the first term t_j with sat[j][0], or null.
bool Satisfy(const VYL_Query_I *last, const VYL_Data *node, const VYL_Query_I **first_prefix) {
  if (first_prefix) *first_prefix = nullptr;
  if (!last) return false;
  ScratchLease lease;
  Scratch &s = *lease;
  std::vector<const VYL_Query_I *> &terms = s.terms;  // terms[1..m], outermost first
  terms.clear();
  for (const VYL_Query_I *t = last; t; t = t->previous) terms.push_back(t);
  terms.push_back(nullptr);
  std::reverse(terms.begin(), terms.end());
  std::vector<const VYL_Data *> &levels = s.levels;
  levels.clear();
  for (const VYL_Data *n = node; n; n = Up(n)) levels.push_back(n);
  const size_t m = terms.size() - 1, d = levels.size(), width = d + 1;

  std::vector<unsigned char> &sat = s.sat;
  sat.assign((m + 1) * width, 0);
  sat[d] = 1;  // sat[0][d]
  for (size_t j = 1; j <= m; ++j) {
    const VYL_Query_I *t = terms[j];
    if (!KnownKind(t->kind)) {
      QXSTD_eprintf("Query term of kind %d cannot be matched\n", int(t->kind));
      QXSTD_RAISE(kInternalError, QXSTD_INTERNAL);
      return false;
    }
    unsigned char *row = &sat[j * width];
    const unsigned char *above = &sat[(j - 1) * width];
    const bool starred = IsStarred(t->kind);
    row[d] = starred ? above[d] : 0;
    for (size_t k = d; k-- > 0;) {
      if (starred)
        row[k] = above[k] || (row[k + 1] && GroupMatchesNode(t, levels[k]));
      else
        row[k] = above[k + 1] && GroupMatchesNode(t, levels[k]);
    }
    if (first_prefix && !*first_prefix && row[0]) *first_prefix = t;
  }
  return sat[m * width] != 0;
}

const VYL_Query_I *LastTerm(const VYL_Query_I *query) {
  while (query && query->next) query = query->next;
  return query;
}

// ".*/t" with a bare ".*" and an unstarred t: the table's ".*" row holds at
// every level of a search's items, so the query matches an item exactly
// when t does (and every item is a prefix match: the search goes on below
// it).  Searches for such queries (the common "every p below") test t
// alone.  The trace of SQMatch shows every test, so not while it is on.
bool AnyDepthTerm(const VYL_Query_I *first, const VYL_Query_I *last) {
  return !debugFlag && first && first->next == last && last && last->previous == first &&
         first->kind == qu_anystar && !first->name && !first->tests && first->index < 0 &&
         !first->alternative && KnownKind(last->kind) && !IsStarred(last->kind);
}

}  // namespace

// ---- one item ----

int SQAttrPR(const VYL_QueryAttr_I *test, const Char *value) {
  if (!test) return 0;
  if (!value) value = "";
  const Char *operand = test->value.string ? test->value.string : "";
  switch (test->op) {
    case qop_no_op: return 1;
    case qop_eq: return strcmp(value, operand) == 0;
    case qop_ne: return strcmp(value, operand) != 0;
    case qop_match: return test->value.regex && kxregexec(test->value.regex, value);
    case qop_nomatch: return test->value.regex && !kxregexec(test->value.regex, value);
    case qop_lt: return Number(value) < Number(operand);
    case qop_ge: return Number(value) >= Number(operand);
    case qop_gt: return Number(value) > Number(operand);
    case qop_le: return Number(value) <= Number(operand);
    case qop_user:
    case qop_nuser:
      if (!QXVYL_User_defined_comparison) {
        QXSTD_eprintf("User defined comparison function *QXVYL_User_defined_comparison not defined.\n");
        QXSTD_RAISE(kValueError, QXSTD_ERROR);
        return 0;
      }
      return (QXVYL_User_defined_comparison(value, operand) != 0) == (test->op == qop_user);
    default:
      return 0;
  }
}

int SQAttr(const VYL_Query_I *term, const VYL_Item *item) {
  if (!term || !item) return 0;
  for (const VYL_QueryAttr_I *test = term->tests; test; test = test->next) {
    if (const VYL_Attr *attr = FindTestedAttr(term, item->attr, test->name)) {
      if (test->op == qop_no_op || !attr->value) continue;
      if (!SQAttrPR(test, attr->value)) return 0;
      continue;
    }
    const VYL_AttributeSummary_I *declared =
        item->defn ? FindAttrSpec(item->defn, item->doctype, test->name) : nullptr;
    if (!declared) return 0;
    const Char *deflt = GetAttrDefVal(declared);
    if (test->op == qop_no_op) {
      if (deflt == VYL_Implied_Attribute_Value) return 0;
      continue;
    }
    if (!SQAttrPR(test, deflt)) return 0;
  }
  return 1;
}

int SQMatchInternal(const VYL_Query_I *term, const VYL_Item *item) {
  if (!term || !item || term->kind == qu_data) return 0;
  if (term->name) {
    if (term->stringNames) {
      if (!item->label || strcasecmp(term->name, item->label) != 0) return 0;
    } else if (term->name != item->label) {
      return 0;
    }
  }
  if (term->index >= 0 && !(item->in && item->in->ref == term->index)) return 0;
  return SQAttr(term, item);
}

int SQMatch(const VYL_Query_I *term, const VYL_Item *item) {
  if (debugFlag) {
    Printf("%squery(%ld)=", "SQMatch(", long(intptr_t(term)));
    if (term) VYLPrintQueryTerm(Stdout, term, 0);
    Printf(", data(%ld)=", long(intptr_t(item)));
    if (item)
      Printf("%S[%d]%s", item->label, item->in ? item->in->ref : -1, ")\n");
    else
      Printf("NULL%s", ")\n");
  }
  if (!item) {
    QXSTD_eprintf("null item in SQMatch\n");
    QXSTD_RAISE(kNullPointer, QXSTD_ERROR);
    return 0;
  }
  for (const VYL_Query_I *t = term; t; t = t->alternative)
    if (SQMatchInternal(t, item)) return 1;
  return 0;
}

// ---- a node's path ----

int SQSatisfy(const VYL_Query_I *term, const VYL_Data *node) {
  return Satisfy(term, node, nullptr);
}

int ExecQueryUp(VYL_Query query, const VYL_Data *node) {
  return Satisfy(LastTerm(query), node, nullptr);
}

int QueryTestsNamesOnly(VYL_Query query) {
  if (!query || debugFlag) return 0;
  for (const VYL_Query_I *t = query; t; t = t->next)
    for (const VYL_Query_I *a = t; a; a = a->alternative)
      if (a->index >= 0 || a->tests || a->stringNames || unsigned(a->kind) > unsigned(qu_anystar))
        return 0;
  return 1;
}

VYL_Query_I *InitSegQueryUp(VYL_Query query, const VYL_Data *node) {
  const VYL_Query_I *first = nullptr;
  Satisfy(LastTerm(query), node, &first);
  return const_cast<VYL_Query_I *>(first);
}

// ---- searching below an item ----

int RetrieveQueryData(VYL_Item *item, VYL_Query query, VYL_Data **node, int items_only) {
  if (!item || !query || !node) return 0;
  VYL_Data *root = item->in;
  if (!root) {
    // The search needs a node for the item itself; it stays with the item so
    // that a result pointing at it remains valid.
    root = NewNullVYLData(item->doctype);
    if (!root) return 0;
    root->type = VYL_item_data;
    root->first = item;
    root->ref = 0;
    item->in = root;
  }
  // The item is the top of the tree while searching.
  VYL_Data *saved_next = root->next;
  VYL_Item *saved_in = root->in;
  root->next = nullptr;
  root->in = nullptr;

  const VYL_Query_I *last = LastTerm(query);
  const bool any_depth = items_only && AnyDepthTerm(query, last);
  VYL_Data *found = nullptr;
  VYL_Data *n = *node ? NextDFSElement(*node, items_only) : root;
  while (n) {
    if (any_depth) {
      if (GroupMatchesNode(last, n)) {
        found = n;
        break;
      }
      n = NextDFSElement(n, items_only);
      continue;
    }
    const VYL_Query_I *prefix = nullptr;
    bool whole = Satisfy(last, n, &prefix);
    if (!prefix) {
      n = NextDFSNoChildren(n, items_only);
      continue;
    }
    if (prefix == last || whole) {
      found = n;
      break;
    }
    n = NextDFSElement(n, items_only);
  }

  root->next = saved_next;
  root->in = saved_in;
  if (!found) return 0;
  *node = found;
  return 1;
}

VYL_Item *RetrieveQueryItem(VYL_Item *item, VYL_Query query, VYL_Item *after) {
  VYL_Data *node = after ? after->in : nullptr;
  if (after && !node) return nullptr;  // after is not inside the tree searched
  if (!RetrieveQueryData(item, query, &node, 1)) return nullptr;
  return static_cast<VYL_Item *>(node->first);
}
