// The listening side of the server: an IPv4 stream socket, and a loop that
// accepts connections and serves each in a child process of its own, so
// that a child that fails or crashes touches no other connection. Finished
// children are collected from the child-termination signal, so none is left
// a zombie; at most `max_children` run at once, and further connections wait
// in the listen backlog until one ends (none is refused).
#pragma once

#include <cstdio>
#include <functional>

#include <sys/socket.h>
#include <string>

namespace server {

struct ListenSettings {
  std::string address;  // a host name or IPv4 address; empty: all addresses
  int port = 0;         // 0: any free port (see bound_port)
  int backlog = SOMAXCONN;  // room for every connection that waits for a child
};

// Opens, binds and listens. On failure prints the system error for
// "socket", "bind" or "listen" (as perror does) and returns -1.
int open_listener(const ListenSettings &settings);

// The port a listening socket is bound to, or -1.
int bound_port(int listen_fd);

struct ServeSettings {
  int max_children = 32;
  std::FILE *log = stdout;  // the waiting/got-one/starting/finished lines
};

// Serves one connection in the child; the child then exits with status 127.
using ConnectionHandler = std::function<void(int connection_fd)>;

// Accepts connections for ever. Returns only when accept fails for another
// reason than an interruption (after printing the system error for
// "accept"); the caller then ends with status 1.
void serve_forever(int listen_fd, const ServeSettings &settings,
                   const ConnectionHandler &handle);

}  // namespace server
