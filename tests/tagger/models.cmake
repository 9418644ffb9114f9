# Maximum-entropy and direct models, their files and the qxmodel tool (run
# from the tests through its path).
qx_test(models_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/models/me_model_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/models/me_model_threads_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/models/me_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/models/weight_products_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/models/direct_model_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/models/direct_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/models/qxmodel_tool_test.cpp
  DEPS qx_models
)
target_compile_definitions(models_test PRIVATE QXMODEL_PATH="$<TARGET_FILE:qxmodel>")
add_dependencies(models_test qxmodel)
