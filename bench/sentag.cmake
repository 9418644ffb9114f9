# sentag splitting and tagging a generated document (see the script):
#   cmake --build BUILD --target bench_sentag
if(TARGET sentag)
  add_custom_target(bench_sentag
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/sentag_bench.sh $<TARGET_FILE:sentag> $<TARGET_FILE:qxtrie>
            $<TARGET_FILE:segmark> 20 ${QX_SHARED_DIR}/corpus/en_ewt
    DEPENDS sentag qxtrie segmark
    USES_TERMINAL
    COMMENT "sentag splitting and tagging a generated 20 MB document")
endif()
