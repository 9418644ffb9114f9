# Compiled hash-table sections and the record reader.
qx_test(tables_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/models/tables_test.cpp DEPS qx_tables qx_models)
