# Fuzz target of the compiled trie reader (seeds in corpus/fuzz_trie_reader).
qx_fuzz(fuzz_trie_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/trie_reader_fuzz.cpp DEPS qx_lexicon)
# Fuzz target of the trie dump reader (seeds in corpus/fuzz_trie_dump).
qx_fuzz(fuzz_trie_dump SOURCES ${CMAKE_CURRENT_LIST_DIR}/trie_dump_fuzz.cpp DEPS qx_lexicon)
