// Standard streams over one accepted connection. The input side is bounded,
// since what a client sends is outside input: a read that waits longer than
// the idle timeout, or input beyond the maximum document size, ends the
// input with a message on the error stream instead of tying the child up.
#pragma once

#include <cstdint>
#include <cstdio>

namespace server {

struct ConnectionLimits {
  int idle_timeout_ms = 30000;                 // <= 0: wait for ever
  std::uint64_t max_input_bytes = 256u << 20;  // 0: no limit
};

// A read stream on the connection; closing it does not close `fd`.
std::FILE *open_connection_input(int fd, const ConnectionLimits &limits);

// A write stream on the connection; closing it does not close `fd`.
std::FILE *open_connection_output(int fd);

}  // namespace server
