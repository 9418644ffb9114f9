# The XML parser, the DTD model and validation, and the namespace universe.
qx_library(qx_xmlparser
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/xmlparser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/xmlparser_dtd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dtd.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dtd_validate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/namespaces.cpp
  DEPS qx_xmlio qx_xmlitems)
