# Token model: token classes, the decision word, token lists.
qx_test(tokens_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tokens/ttoken_test.cpp DEPS qx_tokens)
