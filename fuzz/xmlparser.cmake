# Fuzz targets of the XML parser and the DTD reader.
qx_fuzz(fuzz_xmlparser SOURCES ${CMAKE_CURRENT_LIST_DIR}/xmlparser_fuzz.cpp DEPS qx_xmlparser)
qx_fuzz(fuzz_dtd SOURCES ${CMAKE_CURRENT_LIST_DIR}/dtd_fuzz.cpp DEPS qx_xmlparser)
