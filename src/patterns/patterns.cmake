# qx_patterns: extended queries and views, element definitions, item
# construction, and the item operations that go through document files.
qx_library(qx_patterns SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/equery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eldef.cpp
  ${CMAKE_CURRENT_LIST_DIR}/item_build.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document_io.cpp
  DEPS qx_xmlfiles qx_xmlquery qx_xmlitems qx_utils)
