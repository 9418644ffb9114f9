# Whole documents through the sentag pipeline (seeds in corpus/fuzz_sentag_pipeline).
if(TARGET qx_sentag)
  qx_fuzz(fuzz_sentag_pipeline SOURCES ${CMAKE_CURRENT_LIST_DIR}/sentag_pipeline.cpp DEPS qx_sentag)
endif()
