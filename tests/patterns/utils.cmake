# String and file utilities.
qx_test(utils_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/utils_test.cpp DEPS qx_utils)
