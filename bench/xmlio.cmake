# Input-source throughput: the parser's character-by-character access path.
qx_bench(bench_xmlio SOURCES ${CMAKE_CURRENT_LIST_DIR}/xmlio_bench.cpp DEPS qx_xmlio)
