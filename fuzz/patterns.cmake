# Element definitions and extended queries from arbitrary text.
qx_fuzz(fuzz_eldef SOURCES ${CMAKE_CURRENT_LIST_DIR}/patterns_eldef.cpp DEPS qx_patterns)
qx_fuzz(fuzz_equery SOURCES ${CMAKE_CURRENT_LIST_DIR}/patterns_equery.cpp DEPS qx_patterns)
