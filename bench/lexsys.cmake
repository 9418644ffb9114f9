# Lexical system: lexicon loading, class look-ups and guessing throughput.
qx_bench(bench_lexsys SOURCES ${CMAKE_CURRENT_LIST_DIR}/lexsys_bench.cpp DEPS qx_lexsys)
