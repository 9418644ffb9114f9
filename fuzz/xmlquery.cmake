# Query texts compiled with and without a doctype and matched against a small tree.
qx_fuzz(fuzz_query
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/xmlquery_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/tests/xmldoc/api/items_ddb_builder.cpp
  DEPS qx_xmlquery)
target_include_directories(fuzz_query PRIVATE ${PROJECT_SOURCE_DIR}/tests)
