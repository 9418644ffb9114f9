# Parser throughput on a generated 100 MB document, compared with xmllint.
qx_bench(bench_xmlparser SOURCES ${CMAKE_CURRENT_LIST_DIR}/xmlparser_bench.cpp DEPS qx_xmlparser)
