# Compiled doctype (DDB) images from arbitrary bytes.
qx_fuzz(fuzz_ddb SOURCES ${CMAKE_CURRENT_LIST_DIR}/xmlitems_ddb.cpp DEPS qx_xmlitems)
