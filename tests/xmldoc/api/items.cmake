# Tests of document items, doctype records and compiled doctype (DDB) files.
qx_test(xmlitems_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/items_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/items_doctype_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/items_ddb_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/items_ddb_builder.cpp
  DEPS qx_xmlitems)

# Writes the seed corpus of the DDB fuzz target (fuzz/corpus/fuzz_ddb).
add_executable(items_ddb_seeds
  ${CMAKE_CURRENT_LIST_DIR}/items_ddb_seeds.cpp
  ${CMAKE_CURRENT_LIST_DIR}/items_ddb_builder.cpp)
target_include_directories(items_ddb_seeds PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(items_ddb_seeds PRIVATE qx_xmlitems)
