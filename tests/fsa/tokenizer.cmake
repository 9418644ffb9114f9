# The rule-set tokenizer and tokenize_item.
if(TARGET qx_tokenize AND TARGET qx_xmlfiles)
  qx_test(fsa_tokenizer_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tokenizer_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/xmldoc/api/items_ddb_builder.cpp
    DEPS qx_tokenize qx_fsatok qx_patterns)
  target_compile_definitions(fsa_tokenizer_test PRIVATE QX_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
