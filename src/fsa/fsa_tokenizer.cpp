// The rule-set tokenizer (see fsa_tokenizer.h).
//
// Building: the REX elements are walked in document order; each new
// (name, give-back) pair gets the next code, and every rule adds
// "|expression{code}" to one combined expression, which the rule parser
// turns into a single minimal DFA.  Give-back counts are then attached to
// their codes.  A rule set whose automaton passes the state limit (fsa.h)
// is reported with the first rule that passes it alone.  Scanning is the streaming matcher's longest match over an
// in-memory copy of each text.
#include "fsa/fsa_tokenizer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fsa/fsa_file.h"
#include "fsa/regex_parser.h"
#include "xmldoc/api/query.h"

namespace {

struct Category {
  std::string key;  // name "__!!__" give-back
  int backup;
};

struct Rule {
  std::string name;
  std::string expression;  // with its "{code}"
};

// The message for a rule set whose automaton passes the state limit: the
// first rule that passes it alone, found by building the rules one by one,
// or the rule set as a whole.
std::string TooLargeMessage(const std::vector<Rule> &rules) {
  const std::string limit = std::to_string(FsaStateLimit());
  for (const Rule &rule : rules) {
    try {
      UsrFSA(rule.expression);
    } catch (const char *message) {
      if (std::strcmp(message, kFsaTooLarge) != 0) continue;
      std::string expression = rule.expression.substr(0, rule.expression.rfind('{'));
      return "The rule " + expression + " of category " + rule.name + " needs more than " + limit +
             " automaton states (the state limit)";
    }
  }
  return "The rules together need more than " + limit + " automaton states (the state limit)";
}

// The rule text of a REX element: its direct text, joined when the parser
// split it into several nodes.
std::string RuleText(const VYL_Item *rex) {
  std::string text;
  for (const VYL_Data *d = rex->data; d; d = d->next)
    if ((d->type == VYL_text_data || d->type == VYL_cdata_data) && d->first)
      text += static_cast<const char *>(d->first);
  return text;
}

}  // namespace

FSA_Tokenizer::FSA_Tokenizer() { init(); }

FSA_Tokenizer::FSA_Tokenizer(FSA *automaton, const char *const names[kCodes]) {
  init();
  all = automaton;
  no_delete = 1;
  for (int k = 0; k < kCodes && names; ++k)
    if (names[k]) tags[k] = names[k];
}

FSA_Tokenizer::FSA_Tokenizer(const VYL_Item *fsa_element) {
  init();
  if (!fsa_element) {
    std::fputs("Can't find FSA spec\n", stderr);
    return;
  }
  build(fsa_element);
}

FSA_Tokenizer::FSA_Tokenizer(const std::string &compiled_file) {
  init();
  CompiledFSA compiled = ReadCompiledFSA(compiled_file);  // throws kNotCompiledFsa
  all = compiled.fsa.release();
  for (size_t k = 0; k < compiled.names.size() && k < tags.size(); ++k) tags[k] = compiled.names[k];
}

FSA_Tokenizer::~FSA_Tokenizer() {
  cstr.reset();
  if (!no_delete) delete all;
}

void FSA_Tokenizer::init() {
  all = nullptr;
  for (auto &t : tags) t.clear();
  no_delete = 0;
  cstr.reset();
  twc = {};
  unrec = {};
  rule = -1;
  proc = 0;
}

void FSA_Tokenizer::build(const VYL_Item *fsa_element) {
  VYL_Query rex_query = ParseQuery(nullptr, ".*/REX");
  if (!rex_query) return;
  std::vector<Category> categories;
  std::vector<Rule> rules;
  std::string combined;
  VYL_Item *root = const_cast<VYL_Item *>(fsa_element);
  for (VYL_Item *rex = RetrieveQueryItem(root, rex_query, nullptr); rex;
       rex = RetrieveQueryItem(root, rex_query, rex)) {
    if (rex == root) continue;
    std::string expression = RuleText(rex);
    if (expression.empty()) continue;
    const char *name = GetAttrStringVal(rex, "name");
    const char *bo = GetAttrStringVal(rex, "bo");
    if (!name || !*name) {
      std::fprintf(stderr, "REX element without a name: rule %s skipped\n", expression.c_str());
      continue;
    }
    if (!bo || !*bo) bo = "0";
    std::string key = std::string(name) + "__!!__" + bo;
    int code = -1;
    for (size_t k = 0; k < categories.size(); ++k)
      if (categories[k].key == key) code = static_cast<int>(k);
    if (code < 0) {
      if (static_cast<int>(categories.size()) >= kMaxRuleCategories) {
        std::fputs("Too many categories\n", stderr);
        continue;
      }
      code = static_cast<int>(categories.size());
      categories.push_back({key, std::atoi(bo)});
      tags[code] = name;
    }
    if (!combined.empty()) combined += '|';
    rules.push_back({name, expression + '{' + std::to_string(code) + '}'});
    combined += rules.back().expression;
  }
  FreeQuery(rex_query);

  if (combined.empty()) {
    std::fputs("CAnnot extract REX elements\n", stderr);
    return;
  }
  std::fputs("Parsing a regex ....", stderr);
  try {
    all = UsrFSA(combined).release();
  } catch (const char *message) {
    if (std::strcmp(message, kFsaTooLarge) == 0)
      std::fprintf(stderr, "%s\n", TooLargeMessage(rules).c_str());
    else
      std::fprintf(stderr, "%s\n", message);
    std::exit(1);
  }
  std::fputs("Done\n", stderr);
  for (size_t k = 0; k < categories.size(); ++k)
    if (categories[k].backup > 0) all->backup(static_cast<int>(k), categories[k].backup);
}

const char *FSA_Tokenizer::get_tag_name(int code) const {
  if (code < 0 || code >= kCodes || tags[code].empty()) return nullptr;
  return tags[code].c_str();
}

void FSA_Tokenizer::settext(std::string_view text) {
  twc = {};
  unrec = {};
  rule = -1;
  if (all) {
    // One scanner serves every text, so that its buffers are reused.
    if (cstr)
      cstr->reload(text);
    else
      cstr = std::make_unique<FScstream>(text, all);
  } else {
    cstr.reset();
    passthrough_.assign(text);
  }
  proc = 1;
}

const char *FSA_Tokenizer::nexttoken() {
  twc = {};
  unrec = {};
  rule = -1;
  if (!proc) return nullptr;
  if (!cstr) {  // no automaton: the whole text is left over
    unrec = passthrough_;
    proc = 0;
    return nullptr;
  }
  const char *token = cstr->nexttoken(*all);
  unrec = cstr->unrecview();
  if (!token) {
    proc = 0;
    return nullptr;
  }
  twc = cstr->tokenview();
  rule = cstr->getrule();
  return token;
}

std::unique_ptr<FSA_Tokenizer> FSA_Tokenizer::share() const {
  const char *names[kCodes] = {};
  for (int k = 0; k < kCodes; ++k)
    if (!tags[static_cast<size_t>(k)].empty()) names[k] = tags[static_cast<size_t>(k)].c_str();
  if (all) all->scantable();
  auto copy = std::make_unique<FSA_Tokenizer>(all, names);
  copy->proc = proc;
  return copy;
}

bool FSA_Tokenizer::compile(const std::string &file_name) const {
  if (!all) return false;
  return WriteCompiledFSA(file_name, *all, std::span<const std::string>(tags));
}

int FSA_Tokenizer::categories() const {
  int n = 0;
  while (n < kCodes && !tags[n].empty()) ++n;
  return n;
}
