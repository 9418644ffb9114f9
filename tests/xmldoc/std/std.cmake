# Tests of the document library's support layer.
qx_test(xmlstd_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/errors_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hash_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/umalloc_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rhash_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/regexp_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/regexp_crosscheck_test.cpp
  DEPS qx_xmlstd)
