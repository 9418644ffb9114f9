# Tries, their compiled files and the qxtrie tool.
qx_test(trie_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lexicon/trie_test.cpp
  DEPS qx_lexicon
)
