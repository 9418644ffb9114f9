# The automaton core alone: rule-set construction, minimisation, scan loop.
qx_bench(bench_fsa_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/automaton_core_bench.cpp DEPS qx_fsa)
