// Connection streams through fopencookie: reads wait with poll() so that a
// stalled client times out, and count bytes so that a document has a size
// bound; writes go straight to the descriptor.
#include "tagger/app/server/connection_stream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <memory>

namespace server {
namespace {

// State behind one input stream, handed to each read as the cookie. open_connection_input
// allocates it and close_input frees it when the stream is closed.
struct InputCookie {
  int fd;
  ConnectionLimits limits;
  // Bytes delivered so far over the whole stream, compared with limits.max_input_bytes.
  std::uint64_t read = 0;
  // Shared by the size and the timeout message, so a stream prints at most one of them however
  // often it is read again.
  bool reported = false;
};

void report_once(InputCookie &c, const char *what) {
  if (c.reported) return;
  c.reported = true;
  std::fputs(what, stderr);
}

// Follows the contract of read(): a positive count, 0 at the end of the data, or -1 with errno
// set.
ssize_t read_input(void *cookie, char *buffer, size_t size) {
  auto &c = *static_cast<InputCookie *>(cookie);
  if (c.limits.max_input_bytes != 0) {
    if (c.read >= c.limits.max_input_bytes) {
      char message[128];
      std::snprintf(message, sizeof message,
                    "The document is larger than %" PRIu64 " bytes: input ends here\n",
                    c.limits.max_input_bytes);
      report_once(c, message);
      errno = EFBIG;
      return -1;
    }
    // Shortens the request so that the total cannot pass the limit. With a limit of 100 and 90
    // bytes read, a request for 4096 becomes 10, and the next call stops at the check above. The
    // subtraction cannot wrap, because c.read is below the limit here.
    if (size > c.limits.max_input_bytes - c.read) size = c.limits.max_input_bytes - c.read;
  }
  for (;;) {
    pollfd p{c.fd, POLLIN, 0};
    // poll() takes -1 as no timeout. The wait starts afresh on each call, so the limit bounds one
    // silence of the client and not the whole transfer.
    int ready = poll(&p, 1, c.limits.idle_timeout_ms > 0 ? c.limits.idle_timeout_ms : -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      char message[128];
      std::snprintf(message, sizeof message,
                    "The client sent nothing for %d ms: input ends here\n",
                    c.limits.idle_timeout_ms);
      report_once(c, message);
      errno = ETIMEDOUT;
      return -1;
    }
    if (ready < 0) return -1;
    ssize_t n = ::read(c.fd, buffer, size);
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) c.read += static_cast<std::uint64_t>(n);
    return n;
  }
}

// Frees the cookie alone; the descriptor stays open for whoever accepted the connection.
int close_input(void *cookie) {
  delete static_cast<InputCookie *>(cookie);
  return 0;
}

ssize_t write_output(void *cookie, const char *buffer, size_t size) {
  int fd = *static_cast<int *>(cookie);
  size_t done = 0;
  // One write() may take only part of the buffer, so the loop goes on from where the last one
  // stopped.
  while (done < size) {
    ssize_t n = ::write(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int close_output(void *cookie) {
  delete static_cast<int *>(cookie);
  return 0;
}

}  // namespace

std::FILE *open_connection_input(int fd, const ConnectionLimits &limits) {
  auto cookie = std::make_unique<InputCookie>(InputCookie{fd, limits});
  cookie_io_functions_t io{read_input, nullptr, nullptr, close_input};
  std::FILE *f = fopencookie(cookie.get(), "r", io);
  // From here the stream owns the cookie and close_input deletes it. If fopencookie failed, the
  // unique_ptr still frees it.
  if (f) cookie.release();
  return f;
}

std::FILE *open_connection_output(int fd) {
  // The descriptor number is put on the heap because a cookie is passed as a pointer; close_output
  // deletes it.
  auto cookie = std::make_unique<int>(fd);
  cookie_io_functions_t io{nullptr, write_output, nullptr, close_output};
  std::FILE *f = fopencookie(cookie.get(), "w", io);
  if (f) cookie.release();
  return f;
}

}  // namespace server
