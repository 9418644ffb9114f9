# Tests of document items, doctype records and compiled doctype (DDB) files.
qx_test(xmlitems_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/items_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/items_doctype_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/items_ddb_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/items_ddb_builder.cpp
  DEPS qx_xmlitems)
