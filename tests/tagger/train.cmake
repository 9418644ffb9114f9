# The maximum-entropy trainer: small problems with known solutions, and the
# written models read back by the model loader.
if(TARGET qx_train)
  qx_test(train_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/train/me_trainer_test.cpp
    DEPS qx_train qx_models
  )
endif()
