# Fuzz target of the maximum-entropy trainer's event reader and model writer
# (seeds in corpus/fuzz_train_events).
if(TARGET qx_train)
  qx_fuzz(fuzz_train_events SOURCES ${CMAKE_CURRENT_LIST_DIR}/train_events_fuzz.cpp DEPS qx_train)
endif()
