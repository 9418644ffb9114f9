# Lexicons, guessers, guessing strategies and the lexical system.
qx_test(lexsys_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lexicon/lex_dict_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lexicon/lex_system_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lexicon/guess_rules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lexicon/guess_strategy_test.cpp
  DEPS qx_lexsys
)

# The same read from a resource document through the document library.
qx_test(lexsys_resource_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lexicon/lex_resource_test.cpp
  DEPS qx_lexsys qx_xmlfiles
)
