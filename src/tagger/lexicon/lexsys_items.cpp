// Reading the lexical-system configuration from document elements (see
// lexsys_items.h). Elements are found with the query ".*/NAME" below the
// root; attribute names compare as the document library compares them.
#include "tagger/lexicon/lexsys_items.h"

#include <strings.h>

#include <cstring>

#include "xmldoc/api/dtdaccess.h"
#include "xmldoc/api/query.h"
#include "xmldoc/api/sgmllib.h"
#include "xmldoc/std/rhash.h"

namespace {

// The attribute of that name: the exact name first, then, under string
// names, one that differs only in letter case.
const VYL_Attr* find_attribute(const VYL_Item* item, const char* name) {
  for (const VYL_Attr* a = item->attr; a; a = a->next)
    if (a->name && std::strcmp(a->name, name) == 0) return a;
  if (VYL_Global_Names == VYL_use_strings)
    for (const VYL_Attr* a = item->attr; a; a = a->next)
      if (a->name && strcasecmp(a->name, name) == 0) return a;
  return nullptr;
}

}  // namespace

std::vector<const VYL_Item*> elements_below(const VYL_Item* root, const char* name) {
  std::vector<const VYL_Item*> found;
  if (!root || !root->doctype || !name) return found;
  const std::string text = std::string(".*/") + name;
  VYL_Query query = ParseQuery(root->doctype, text.c_str());
  if (!query) return found;
  // The search cuts the root off its parent while it runs and puts it back.
  VYL_Item* top = const_cast<VYL_Item*>(root);
  for (VYL_Item* item = RetrieveQueryItem(top, query, nullptr); item; item = RetrieveQueryItem(top, query, item))
    found.push_back(item);
  FreeQuery(query);
  return found;
}

std::optional<std::string> element_attribute(const VYL_Item* item, const char* name) {
  if (!item || !name) return std::nullopt;
  if (const VYL_Attr* a = find_attribute(item, name))
    return a->value ? std::optional<std::string>(a->value) : std::nullopt;
  if (!item->defn || !item->doctype || !item->doctype->attrNames) return std::nullopt;
  // Declared defaults are found by the attribute's unique name; a name the
  // doctype does not know has no default (and is not declared here).
  const RHashBucket* entry = rsearch(name, static_cast<int>(std::strlen(name)), item->doctype->attrNames);
  if (!entry) return std::nullopt;
  const VYL_AttributeSummary_I* summary =
      FindAttrSpec(item->defn, item->doctype, EntryName(item->doctype->attrNames, entry));
  if (!summary) return std::nullopt;
  const Char* def = GetAttrDefVal(summary);
  if (!def || def == VYL_Implied_Attribute_Value) return std::nullopt;
  return std::string(def);
}

std::optional<std::string> element_text(const VYL_Item* item) {
  const Char* text = GetPCDataBelow(item);
  if (!text) return std::nullopt;
  return std::string(text);
}

LexSystemConfig read_lexsys_config(const VYL_Item* lexsyst) {
  LexSystemConfig config;
  for (const VYL_Item* e : elements_below(lexsyst, "LEXICON"))
    config.lexicons.push_back({element_attribute(e, "id").value_or(""), element_text(e).value_or("")});
  for (const VYL_Item* e : elements_below(lexsyst, "GUESS"))
    config.guessers.push_back({element_attribute(e, "type").value_or(""), element_attribute(e, "id").value_or(""),
                               element_text(e).value_or("")});
  return config;
}

std::vector<StrategyDecl> read_strategy_decls(const VYL_Item* element) {
  std::vector<StrategyDecl> decls;
  for (const VYL_Item* e : elements_below(element, "STRATEGY"))
    decls.push_back({element_attribute(e, "id"), element_attribute(e, "def"), element_text(e)});
  return decls;
}

LexSystem::LexSystem(const VYL_Item* lexsyst, bool quiet, std::ostream& err) {
  build(read_lexsys_config(lexsyst), quiet, err);
}

std::vector<GuessStrategy> read_strategies(const VYL_Item* element, const LexSystem& lex, std::ostream& err) {
  const std::vector<StrategyDecl> decls = read_strategy_decls(element);
  return read_strategies(decls, lex, err);
}
