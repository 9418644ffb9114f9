# The TCP server core: options line, bounded connection streams, the accept
# loop with real clients on the loopback address.
qx_test(server_core_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app/server/options_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app/server/tcp_server_test.cpp
  DEPS qx_server)

# sentag -server end to end, with the fixture resource set.
if(TARGET sentag)
  qx_test(sentag_server_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/app/server/sentag_server_test.cpp
    DEPS qx_xmlstd)
  target_compile_definitions(sentag_server_test PRIVATE
    SENTAG_PATH="$<TARGET_FILE:sentag>" QXTRIE_PATH="$<TARGET_FILE:qxtrie>")
  add_dependencies(sentag_server_test sentag qxtrie)
endif()
