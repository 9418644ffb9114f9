# Fuzz target of the sentence splitter: arbitrary token lists through both
# passes (seeds in corpus/fuzz_splitter).
qx_fuzz(fuzz_splitter SOURCES ${CMAKE_CURRENT_LIST_DIR}/splitter_fuzz.cpp DEPS qx_splitter)
