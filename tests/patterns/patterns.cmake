# Extended queries, element definitions and item construction.
if(TARGET qx_patterns AND TARGET qx_xmlfiles)
  qx_test(patterns_test SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/patterns_equery_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/patterns_eldef_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/patterns_items_test.cpp
    DEPS qx_patterns)
endif()
