# Fuzz targets of the rule-expression parser and the automaton file readers.
qx_fuzz(fuzz_regex SOURCES ${CMAKE_CURRENT_LIST_DIR}/fsa_regex_fuzz.cpp DEPS qx_fsa)
qx_fuzz(fuzz_fsa_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/fsa_file_fuzz.cpp DEPS qx_fsa)
