# Maximum-entropy model load time and query throughput, direct-model look-ups.
qx_bench(bench_models SOURCES ${CMAKE_CURRENT_LIST_DIR}/models_bench.cpp DEPS qx_models)
