# Rule-expression lexer and parser, automaton text and compiled automaton files.
qx_test(fsa_regex_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/regex_lexer_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/regex_parser_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/regex_crosscheck_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fsa_file_test.cpp
  DEPS qx_fsa)
