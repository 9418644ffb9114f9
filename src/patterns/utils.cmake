# qx_utils: string and file utilities shared by both programs (no dependencies).
qx_library(qx_utils SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/utils.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utils_compare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utils_edit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/utils_token_class.cpp
)
