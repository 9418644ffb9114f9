# Fuzz target of the compiled trie reader (seeds in corpus/fuzz_trie_reader).
qx_fuzz(fuzz_trie_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/trie_reader_fuzz.cpp DEPS qx_lexicon)
