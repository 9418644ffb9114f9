# Tests of the automaton core: operators, minimisation, analysis, matcher.
qx_test(fsa_core_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/automaton_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/crosscheck_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fsstream_test.cpp
  DEPS qx_fsa)
