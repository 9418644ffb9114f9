# Part-of-speech tagging of 200,000 treebank tokens with generated models of
# realistic size (needs the shared corpus).
qx_bench(bench_pos_tagger SOURCES ${CMAKE_CURRENT_LIST_DIR}/pos_tagger_bench.cpp DEPS qx_pos)
