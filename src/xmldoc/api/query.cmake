# Queries (qx_xmlquery): the query compiler and dumps (query.cpp) and the
# matching of compiled queries against items and paths (select.cpp).
qx_library(qx_xmlquery SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/query.cpp
  ${CMAKE_CURRENT_LIST_DIR}/select.cpp
  DEPS qx_xmlitems)
