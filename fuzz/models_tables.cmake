# Fuzz targets of the compiled hash-table section reader and the record reader.
qx_fuzz(fuzz_hash_section SOURCES ${CMAKE_CURRENT_LIST_DIR}/models_tables_hash_section.cpp DEPS qx_tables)
qx_fuzz(fuzz_record_reader SOURCES ${CMAKE_CURRENT_LIST_DIR}/models_tables_record_reader.cpp DEPS qx_tables)
