# Input sources, URLs and HTTP, character encodings, 16-bit-capable streams
# and formatted output.
qx_library(qx_xmlio
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/charset.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ctype16.cpp
    ${CMAKE_CURRENT_LIST_DIR}/string16.cpp
    ${CMAKE_CURRENT_LIST_DIR}/stdio16.cpp
    ${CMAKE_CURRENT_LIST_DIR}/input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/catalog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/url.cpp
  DEPS qx_xmlstd qx_utils ZLIB::ZLIB)
