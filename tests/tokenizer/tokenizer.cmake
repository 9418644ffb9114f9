# End-to-end runs of the segmark program.
if(TARGET segmark)
  qx_test(segmark_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/segmark_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/xmldoc/api/items_ddb_builder.cpp DEPS qx_xmlstd)
  target_compile_definitions(segmark_test PRIVATE
    SEGMARK_PATH="$<TARGET_FILE:segmark>" QX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_dependencies(segmark_test segmark)
endif()

# Whole documents: direct writing against tokenize_item and the printer.
if(TARGET qx_tokenize_doc)
  qx_test(document_tokenizer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/document_tokenizer_test.cpp
    DEPS qx_tokenize_doc)
endif()
