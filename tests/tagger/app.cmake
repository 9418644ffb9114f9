# The sentag program: end-to-end runs in scratch directories (the fixture
# resource set of tests/data/sentag, its splitter lexicon compiled with
# qxtrie) and the option parser in process.
if(TARGET sentag)
  qx_test(sentag_test
    SOURCES
      ${CMAKE_CURRENT_LIST_DIR}/app/sentag_resources_test.cpp
      ${CMAKE_CURRENT_LIST_DIR}/app/sentag_pipeline_test.cpp
    DEPS qx_sentag)
  target_compile_definitions(sentag_test PRIVATE
    SENTAG_PATH="$<TARGET_FILE:sentag>" QXTRIE_PATH="$<TARGET_FILE:qxtrie>"
    SEGMARK_PATH="$<TARGET_FILE:segmark>")
  add_dependencies(sentag_test sentag qxtrie segmark)

  # Worker threads against the one-thread run (also built by the tsan preset).
  qx_test(sentag_workers_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/sentag_workers_test.cpp)
  target_compile_definitions(sentag_workers_test PRIVATE
    SENTAG_PATH="$<TARGET_FILE:sentag>" QXTRIE_PATH="$<TARGET_FILE:qxtrie>")
  add_dependencies(sentag_workers_test sentag qxtrie)
endif()
