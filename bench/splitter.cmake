# Sentence splitter: both passes over English paragraphs of the shared corpus.
qx_bench(bench_splitter SOURCES ${CMAKE_CURRENT_LIST_DIR}/splitter_bench.cpp DEPS qx_splitter)
