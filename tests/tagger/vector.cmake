# The Vector container family (header-only).
qx_test(vector_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lexicon/vector_test.cpp)
