# Fuzz targets of the model loaders: text and compiled maximum-entropy
# models, compiled direct models.
qx_fuzz(fuzz_me_text SOURCES ${CMAKE_CURRENT_LIST_DIR}/models_me_text.cpp DEPS qx_models)
qx_fuzz(fuzz_me_compiled SOURCES ${CMAKE_CURRENT_LIST_DIR}/models_me_compiled.cpp DEPS qx_models)
qx_fuzz(fuzz_direct_compiled SOURCES ${CMAKE_CURRENT_LIST_DIR}/models_direct_compiled.cpp DEPS qx_models)
