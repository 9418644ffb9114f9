# The automaton core: model, byte classes, constructions, minimisation,
# analysis and the streaming matcher.
list(APPEND QX_FSA_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/fsa.cpp
  ${CMAKE_CURRENT_LIST_DIR}/byte_classes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pair_construction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/subset_construction.cpp
  ${CMAKE_CURRENT_LIST_DIR}/copy_operators.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minimize.cpp
  ${CMAKE_CURRENT_LIST_DIR}/analysis.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fsstream.cpp
)
