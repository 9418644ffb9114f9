# Tests of the query library: compiling, matching, searching, nSGML names.
qx_test(xmlquery_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/query_parse_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/query_match_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/query_nsgml_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/items_ddb_builder.cpp
  DEPS qx_xmlquery)
target_include_directories(xmlquery_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
