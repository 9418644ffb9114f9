# Document files and output (qx_xmlfiles): opening, reading by bits, items
# and queries, the input and output set-up, and the printer.
set(QX_XMLFILES_DEPS qx_xmlparser qx_xmlitems qx_xmlio qx_xmlstd)
if(TARGET qx_xmlquery)
  list(PREPEND QX_XMLFILES_DEPS qx_xmlquery)
endif()
qx_library(qx_xmlfiles SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sgmlfiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sgmlparse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sgmlread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sgmlrcdata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sgmloutput.cpp
  DEPS ${QX_XMLFILES_DEPS})
