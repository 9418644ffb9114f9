// Accept loop, fork per connection and the child reaper.
//
// The parent counts its live children; the reaper (the SIGCHLD handler)
// collects every finished child without blocking and lowers the count.
// When the count is at the limit the parent waits for SIGCHLD with
// sigsuspend before it accepts again, so waiting connections stay queued in
// the kernel's backlog.
#include "tagger/app/server/tcp_server.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace server {
namespace {

volatile sig_atomic_t live_children = 0;

void reap_children(int) {
  int saved = errno;
  pid_t pid;
  while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0) {
    if (live_children > 0) live_children = live_children - 1;
  }
  errno = saved;
}

void install_reaper() {
  struct sigaction action {};
  action.sa_handler = reap_children;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NOCLDSTOP;  // no SA_RESTART: accept sees EINTR and retries
  sigaction(SIGCHLD, &action, nullptr);
}

// Blocks until fewer than `limit` children run.
void wait_for_free_slot(int limit) {
  sigset_t chld, old;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &chld, &old);
  while (live_children >= limit) sigsuspend(&old);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool resolve_ipv4(const std::string &host, in_addr *out) {
  if (host.empty()) {
    out->s_addr = htonl(INADDR_ANY);
    return true;
  }
  if (inet_pton(AF_INET, host.c_str(), out) == 1) return true;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
  *out = reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

}  // namespace

int open_listener(const ListenSettings &settings) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    std::perror("socket");
    return -1;
  }
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(settings.port));
  if (!resolve_ipv4(settings.address, &address.sin_addr)) {
    std::fprintf(stderr, "bind: unknown address %s\n", settings.address.c_str());
    close(fd);
    return -1;
  }
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0) {
    std::perror("bind");
    close(fd);
    return -1;
  }
  if (listen(fd, settings.backlog) < 0) {
    std::perror("listen");
    close(fd);
    return -1;
  }
  return fd;
}

int bound_port(int listen_fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (getsockname(listen_fd, reinterpret_cast<sockaddr *>(&address), &size) < 0) return -1;
  return ntohs(address.sin_port);
}

void serve_forever(int listen_fd, const ServeSettings &settings,
                   const ConnectionHandler &handle) {
  install_reaper();
  std::FILE *log = settings.log;
  for (;;) {
    if (settings.max_children > 0) wait_for_free_slot(settings.max_children);
    std::fputs("waiting for a connection.....\n", log);
    std::fflush(log);
    install_reaper();
    int connection;
    do {
      connection = accept(listen_fd, nullptr, nullptr);
    } while (connection < 0 && errno == EINTR);
    if (connection < 0) {
      std::perror("accept");
      return;
    }
    std::fprintf(log, "got one!  %s\n", "unidentified");
    std::fflush(log);
    std::fflush(nullptr);  // nothing buffered may be written twice after fork

    sigset_t chld, old;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &old);
    pid_t child = fork();
    if (child == 0) {
      sigprocmask(SIG_SETMASK, &old, nullptr);
      signal(SIGCHLD, SIG_DFL);
      close(listen_fd);
      std::fputs("starting\n", log);
      std::fflush(log);
      handle(connection);
      std::fputs("finished\n", log);
      std::fflush(nullptr);
      close(connection);
      _exit(127);
    }
    if (child < 0) {
      std::perror("fork");
    } else {
      live_children = live_children + 1;
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    close(connection);
  }
}

}  // namespace server
