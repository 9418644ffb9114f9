# qx_py_tests(DIR dir [ENVIRONMENT var=value...]): registers every Python test
# case found below DIR (test_*.py, unittest) as its own CTest test, listed at
# configure time; the folder's files are configure dependencies, so a new case
# shows up at the next build. A skipped case is reported as skipped.
function(qx_py_tests)
  cmake_parse_arguments(ARG "" "DIR" "ENVIRONMENT" ${ARGN})
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_Interpreter_FOUND)
    message(STATUS "python3 not found: Python tests in ${ARG_DIR} not registered")
    return()
  endif()
  set(runner_dir ${PROJECT_SOURCE_DIR}/tests/tools)
  file(GLOB py_files CONFIGURE_DEPENDS ${ARG_DIR}/*.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${py_files})
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env PYTHONDONTWRITEBYTECODE=1
            ${Python3_EXECUTABLE} ${runner_dir}/pytest_list.py ${ARG_DIR}
    OUTPUT_VARIABLE ids ERROR_VARIABLE err RESULT_VARIABLE rc
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "listing the Python tests in ${ARG_DIR} failed: ${err}")
  endif()
  string(REPLACE "\n" ";" ids "${ids}")
  foreach(id IN LISTS ids)
    add_test(NAME py.${id}
      COMMAND ${Python3_EXECUTABLE} ${runner_dir}/pytest_run.py ${ARG_DIR} ${id})
    set_tests_properties(py.${id} PROPERTIES
      SKIP_RETURN_CODE 77 TIMEOUT 300
      ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1;${ARG_ENVIRONMENT}")
  endforeach()
endfunction()
