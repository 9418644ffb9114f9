# Tests of document files (opening, reading by bits, items and queries) and
# of the printer.
qx_test(xmlfiles_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/files_stream_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/output_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files_read_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/canonical_xmltest_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/files_roundtrip_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/items_ddb_builder.cpp
  DEPS qx_xmlfiles)
