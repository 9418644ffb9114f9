// The accept loop with real clients on 127.0.0.1: a server process runs an
// echo handler over the bounded connection streams, and the tests play
// clients that send options lines, stall, disconnect, overrun the size
// limit, crash their child, or come in more than the child limit allows.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tagger/app/server/connection_stream.h"
#include "tagger/app/server/options_line.h"
#include "tagger/app/server/tcp_server.h"

namespace {

using namespace std::chrono_literals;

// Answers "[N words]" and the document; "[cut]" when the input ended in an
// error. An options line with the word "crash" kills the child.
void echo(int fd, const server::ConnectionLimits &limits) {
  // Handles one connection inside a child process: first the options line, then the rest of the
  // same stream as the document, so the order of the two reads matters.
  std::FILE *in = server::open_connection_input(fd, limits);
  std::FILE *out = server::open_connection_output(fd);
  server::OptionsLine line = server::read_options_line(in);
  // SIGKILL cannot be caught and strikes before anything is written, so the client of a crashed
  // child reads an empty answer.
  for (const std::string &w : line.words)
    if (w == "crash") kill(getpid(), SIGKILL);
  std::string body;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) body.append(buffer, n);
  // fread returns 0 both at the end of input and on an error; ferror tells them apart, which is
  // how a timeout or a size limit shows up as "[cut]".
  std::fprintf(out, "[%zu words]%s%s", line.words.size(), body.c_str(),
               std::ferror(in) ? "[cut]" : "");
  std::fclose(out);
  std::fclose(in);
}

// Runs the accept loop in a forked process. The listener is opened before the fork, so the port is
// known and clients can connect at once, without probing for readiness.
class Server {
 public:
  Server(int max_children, server::ConnectionLimits limits) {
    int fd = server::open_listener({"127.0.0.1", 0, 5});
    EXPECT_GE(fd, 0);
    port_ = server::bound_port(fd);
    pid_ = fork();
    if (pid_ == 0) {
      std::FILE *log = std::fopen("/dev/null", "w");
      server::serve_forever(fd, {max_children, log},
                            [limits](int connection) { echo(connection, limits); });
      // Reached only if the accept loop returns; it keeps the child from going on to run the tests
      // itself.
      _exit(1);
    }
    // The parent drops its copy of the listener, leaving the server process as its holder.
    close(fd);
  }
  ~Server() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }

 private:
  int port_ = -1;
  pid_t pid_ = -1;
};

// Owns one client socket, with a receive timeout of 10 seconds so that a silent server cannot hang
// a test.
class Client {
 public:
  explicit Client(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    timeval t{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  }
  ~Client() {
    if (fd_ >= 0) close(fd_);
  }
  void send(const std::string &s) { ASSERT_EQ(::send(fd_, s.data(), s.size(), MSG_NOSIGNAL), (ssize_t)s.size()); }
  void end_input() { shutdown(fd_, SHUT_WR); }
  // Setting the descriptor to -1 keeps the destructor from closing it a second time, when the
  // number might already belong to another file.
  void drop() {
    close(fd_);
    fd_ = -1;
  }
  // A close by the server also makes the socket readable, so true means data or the end of the
  // answer; false means nothing happened in that time.
  bool has_data_within(std::chrono::milliseconds wait) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(wait.count())) > 0;
  }
  std::string answer() {
    std::string s;
    char buffer[4096];
    for (ssize_t n; (n = recv(fd_, buffer, sizeof buffer, 0)) > 0;) s.append(buffer, n);
    return s;
  }

 private:
  int fd_ = -1;
};

std::string ask(int port, const std::string &request) {
  Client c(port);
  c.send(request);
  c.end_input();
  return c.answer();
}

// Children of pid that have finished but were not collected.
int zombies_of(pid_t pid) {
  int count = 0;
  DIR *proc = opendir("/proc");
  while (dirent *e = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string line;
    // Entries of /proc that are not processes have no such file, and a process may vanish during
    // the scan; both are skipped.
    if (!std::getline(stat, line)) continue;
    // The command name stands in parentheses and may itself hold blanks or ")", so the last one is
    // searched. "12 (a b) Z 7" leaves "Z 7": state Z, parent 7.
    std::size_t close_paren = line.rfind(')');
    if (close_paren == std::string::npos) continue;
    std::istringstream rest(line.substr(close_paren + 2));
    char state;
    pid_t parent;
    rest >> state >> parent;
    if (parent == pid && state == 'Z') ++count;
  }
  closedir(proc);
  return count;
}

TEST(TcpServer, AnswersEachConnectionWithItsOwnOptions) {
  Server s(4, {});
  EXPECT_EQ(ask(s.port(), "<d>a</d>"), "[0 words]<d>a</d>");
  EXPECT_EQ(ask(s.port(), "# -tag -sent S\n<d>b</d>"), "[3 words]<d>b</d>");
  EXPECT_EQ(ask(s.port(), ""), "[0 words]");
}

// The first client keeps its child busy in mid-document, so the second can only be answered if
// another child serves it meanwhile.
TEST(TcpServer, ServesTwoConnectionsAtOnce) {
  Server s(4, {});
  Client slow(s.port());
  slow.send("<d>first");
  EXPECT_EQ(ask(s.port(), "<d>second</d>"), "[0 words]<d>second</d>");
  slow.send("</d>");
  slow.end_input();
  EXPECT_EQ(slow.answer(), "[0 words]<d>first</d>");
}

TEST(TcpServer, StalledClientTimesOutAndOthersGoOn) {
  Server s(4, {200, 0});
  Client stalled(s.port());
  stalled.send("<d>never ends");
  // The text received before the 200 ms of silence is kept, and a size limit of 0 cuts nothing
  // from it.
  EXPECT_EQ(stalled.answer(), "[0 words]<d>never ends[cut]");
  EXPECT_EQ(ask(s.port(), "<d/>"), "[0 words]<d/>");
}

TEST(TcpServer, DocumentOverTheSizeLimitIsCut) {
  Server s(4, {30000, 100});
  // Of 1000 characters the first 100 are passed on; the next read reports an error rather than a
  // normal end.
  std::string answer = ask(s.port(), std::string(1000, 'x'));
  EXPECT_EQ(answer, "[0 words]" + std::string(100, 'x') + "[cut]");
}

TEST(TcpServer, SurvivesDisconnectsAndCrashedChildren) {
  Server s(4, {});
  {
    Client gone(s.port());
    gone.send("<d>half a docu");
    gone.drop();
  }
  {
    Client crashing(s.port());
    crashing.send("# crash\n<d/>");
    crashing.end_input();
    EXPECT_EQ(crashing.answer(), "");
  }
  {
    Client gone_early(s.port());
    gone_early.drop();
  }
  EXPECT_EQ(ask(s.port(), "<d>after</d>"), "[0 words]<d>after</d>");
  // Children are collected some time after they finish, so the count is polled for about 2
  // seconds. Starting at -1 makes the loop look at least once, since 0 stops it.
  int zombies = -1;
  for (int i = 0; i < 100 && zombies != 0; ++i) {
    std::this_thread::sleep_for(20ms);
    zombies = zombies_of(s.pid());
  }
  EXPECT_EQ(zombies, 0);
}

TEST(TcpServer, ConnectionsBeyondTheChildLimitWaitTheirTurn) {
  Server s(1, {});
  Client first(s.port());
  first.send("<d>1");
  Client second(s.port());  // accepted by the kernel, queued in the backlog
  second.send("<d>2</d>");
  second.end_input();
  // The only child allowed is still waiting for the rest of the first document, so the second
  // request, though complete, must get nothing yet.
  EXPECT_FALSE(second.has_data_within(300ms));
  first.send("</d>");
  first.end_input();
  EXPECT_EQ(first.answer(), "[0 words]<d>1</d>");
  EXPECT_EQ(second.answer(), "[0 words]<d>2</d>");
}

TEST(TcpServer, ListenerFailuresSayWhichCall) {
  int taken = server::open_listener({"127.0.0.1", 0, 5});
  ASSERT_GE(taken, 0);
  // Capturing starts after the first listener is open, so the text compared comes from the failing
  // call alone.
  testing::internal::CaptureStderr();
  EXPECT_EQ(server::open_listener({"127.0.0.1", server::bound_port(taken), 5}), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "bind: Address already in use\n");
  close(taken);
}

}  // namespace
