# Tests of input sources, URLs and HTTP, encodings and FILE16 streams.
qx_test(xmlio_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/io_url_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/io_charset_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/io_stdio16_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/io_input_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/io_http_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/io_catalog_test.cpp
  DEPS qx_xmlio)
