# Compiled lexicon load time and look-up throughput.
qx_bench(bench_trie SOURCES ${CMAKE_CURRENT_LIST_DIR}/trie_bench.cpp DEPS qx_lexicon)
