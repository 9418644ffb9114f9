// Reading the lexical-system configuration from document elements.
//
// The configuration elements may stand at any depth below the element given
// (found with the query ".*/NAME"):
// LEXICON (attribute id, content: the file name), GUESS (attributes type and
// id, content: the rule file name) and STRATEGY (attributes id and def,
// content: guesser names). They are taken in document order. An attribute
// comes from the element's own attribute list, else from its declared default
// in the doctype; the content is the element's first text node.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tagger/lexicon/lexsys.h"

// Every element that the query ".*/<name>" selects below root (root itself
// included when it bears that name), in document order.
std::vector<const VYL_Item*> elements_below(const VYL_Item* root, const char* name);
// The value of the attribute, or none (an implied attribute has none).
std::optional<std::string> element_attribute(const VYL_Item* item, const char* name);
// The element's first text, or none.
std::optional<std::string> element_text(const VYL_Item* item);

LexSystemConfig read_lexsys_config(const VYL_Item* lexsyst);
std::vector<StrategyDecl> read_strategy_decls(const VYL_Item* element);
