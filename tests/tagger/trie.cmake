# Tries, their compiled files and the qxtrie tool (run from the tests through
# its path).
qx_test(trie_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/lexicon/trie_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lexicon/trie_part_order_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lexicon/trie_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lexicon/trie_text_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lexicon/trie_tool_test.cpp
  DEPS qx_lexicon
)
target_compile_definitions(trie_test PRIVATE QXTRIE_PATH="$<TARGET_FILE:qxtrie>")
add_dependencies(trie_test qxtrie)
