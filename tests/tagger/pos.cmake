# The part-of-speech tagger: context features, quotes and abbreviation
# periods, the trigram search over hand-made models, the interpolated and
# capital-aware taggers and the checks of their models, and the tables the
# search keeps.
qx_test(pos_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/pos/context_features_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pos/quotes_periods_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pos/trigram_search_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pos/interpolated_pos_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pos/weight_memo_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pos/text_table_test.cpp
  DEPS qx_pos
)
