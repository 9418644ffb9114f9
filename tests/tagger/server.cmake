# The TCP server core: options line, bounded connection streams, the accept
# loop with real clients on the loopback address.
qx_test(server_core_test SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/app/server/options_line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app/server/tcp_server_test.cpp
  DEPS qx_server)
