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
