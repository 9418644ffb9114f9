# The rule-expression lexer and parser, and the automaton files.
list(APPEND QX_FSA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/regex_lexer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/regex_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fsa_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/compiled_fsa_file.cpp)
