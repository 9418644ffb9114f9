# Automaton construction from an English-like rule set and scanning throughput.
qx_bench(bench_fsa SOURCES ${CMAKE_CURRENT_LIST_DIR}/fsa_tokenizer_bench.cpp DEPS qx_fsa)
