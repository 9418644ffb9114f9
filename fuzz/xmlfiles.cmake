# Document files: bytes in through OpenString, streamed by query and printed.
qx_fuzz(fuzz_docfile SOURCES ${CMAKE_CURRENT_LIST_DIR}/xmlfiles_docfile.cpp DEPS qx_xmlfiles)
