# Tests of the XML parser, the DTD model and validation.
qx_test(xmlparser_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/parser_harness.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parser_content_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parser_utf8_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parser_xmltest_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parser_dtd_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/parser_features_test.cpp
  DEPS qx_xmlparser)
