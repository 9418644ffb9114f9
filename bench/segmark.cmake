# segmark against xmllint on a generated 100 MB document (see the script):
#   cmake --build BUILD --target bench_segmark_vs_xmllint
if(TARGET segmark)
  add_custom_target(bench_segmark_vs_xmllint
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/segmark_vs_xmllint.sh $<TARGET_FILE:segmark> 100
            ${QX_SHARED_DIR}/corpus/en_ewt ${PROJECT_SOURCE_DIR}/resources/en/tokenizer.xml
    DEPENDS segmark
    USES_TERMINAL
    COMMENT "segmark against xmllint on a generated 100 MB document")
endif()

# segmark on documents built to hurt: status, message and peak memory
# against their bounds (writes about 2 GB of temporary documents):
#   cmake --build BUILD --target bench_segmark_hostile
if(TARGET segmark)
  add_custom_target(bench_segmark_hostile
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/segmark_hostile.sh $<TARGET_FILE:segmark>
            ${PROJECT_SOURCE_DIR}/resources/en/tokenizer.xml
    DEPENDS segmark
    USES_TERMINAL
    COMMENT "segmark on hostile documents")
endif()
