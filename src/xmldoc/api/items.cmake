# Items and doctypes (qx_xmlitems): document items, doctype records, lookups
# on doctypes and compiled doctype (DDB) files.
qx_library(qx_xmlitems SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sgmllib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sgmllib_show.cpp
  ${CMAKE_CURRENT_LIST_DIR}/doctype.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dtdaccess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/readddb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/showddb.cpp
  DEPS qx_xmlstd qx_xmlio)
