# The corpus tools (qx-conllu, sentag-eval): Python test cases, one CTest test each.
include(${PROJECT_SOURCE_DIR}/cmake/QxPyTests.cmake)
set(qx_corpus_test_env
  QX_TEST_DATA_DIR=${PROJECT_SOURCE_DIR}/tests/data
  QX_SHARED_DIR=${QX_SHARED_DIR})
if(TARGET segmark)
  list(APPEND qx_corpus_test_env QX_SEGMARK=$<TARGET_FILE:segmark>
       QX_TOKENIZER_RULES=${PROJECT_SOURCE_DIR}/resources/en/tokenizer.xml)
endif()
if(TARGET qxtrie)
  list(APPEND qx_corpus_test_env QX_QXTRIE=$<TARGET_FILE:qxtrie>)
endif()
if(TARGET qx-metrain)
  # sentag-train end to end: every program from the build tree.
  list(APPEND qx_corpus_test_env QX_BIN_DIR=${PROJECT_BINARY_DIR})
endif()
qx_py_tests(DIR ${CMAKE_CURRENT_LIST_DIR} ENVIRONMENT ${qx_corpus_test_env})
