# Fuzz targets of the document library's support layer.
qx_fuzz(fuzz_kxreg SOURCES ${CMAKE_CURRENT_LIST_DIR}/xmlstd_kxreg.cpp DEPS qx_xmlstd)
