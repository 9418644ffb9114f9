# Sentence splitter: abbreviations, period patterns, boundaries, capitalised words.
qx_test(splitter_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/splitter/splitter_decisions_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/splitter/splitter_patterns_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/splitter/splitter_parts_test.cpp
  DEPS qx_splitter
)
