# Fuzz targets of input sources and URL resolution.
qx_fuzz(fuzz_url_merge SOURCES ${CMAKE_CURRENT_LIST_DIR}/xmlio_url_merge.cpp DEPS qx_xmlio)
qx_fuzz(fuzz_input_source SOURCES ${CMAKE_CURRENT_LIST_DIR}/xmlio_input_source.cpp DEPS qx_xmlio)
qx_fuzz(fuzz_catalog SOURCES ${CMAKE_CURRENT_LIST_DIR}/xmlio_catalog.cpp DEPS qx_xmlio)
