# Fuzz target of the part-of-speech tagger: arbitrary token lists over a
# small fixed set of models.
qx_fuzz(fuzz_pos_tagger SOURCES ${CMAKE_CURRENT_LIST_DIR}/pos_tagger_fuzz.cpp DEPS qx_pos)
