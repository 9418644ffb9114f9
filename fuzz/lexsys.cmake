# Fuzz target of the guesser rule-file reader (seeds in corpus/fuzz_guess_rules).
qx_fuzz(fuzz_guess_rules SOURCES ${CMAKE_CURRENT_LIST_DIR}/lexsys_guess_rules.cpp DEPS qx_lexsys)
