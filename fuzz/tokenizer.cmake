# Whole documents tokenized by direct writing against tokenize_item and the printer.
if(TARGET qx_tokenize_doc)
  qx_fuzz(fuzz_tokenize_document SOURCES ${CMAKE_CURRENT_LIST_DIR}/tokenizer_document.cpp
    DEPS qx_tokenize_doc)
endif()
