# Streaming documents through GetNextQueryItem with printing; compared with
# xmllint by bench/xmlfiles_vs_xmllint.sh.
qx_bench(bench_xmlfiles SOURCES ${CMAKE_CURRENT_LIST_DIR}/xmlfiles_bench.cpp DEPS qx_xmlfiles)
