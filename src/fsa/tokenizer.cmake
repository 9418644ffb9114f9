# qx_fsatok: the rule-set tokenizer (rules from a resource element or a
# compiled automaton file, one longest-match scan per text).
qx_library(qx_fsatok SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fsa_tokenizer.cpp
  DEPS qx_fsa qx_patterns)
