// sentag -server with real clients on 127.0.0.1: a connection's options
// line, the one-process output for the same document, connections at once,
// clients that stall or go away, and what a client may not make the server
// open.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tagger/app/sentag_run.h"

namespace {

using namespace std::chrono_literals;
using sentag_test::ReadFile;
using sentag_test::SentagDir;

const std::string kDoc =
    "<?xml version=\"1.0\"?>\n<DOC><P>The cat sat. Dr. Smith saw it.</P>\n"
    "<P>It ran away.</P></DOC>\n";

// Binding to port 0, which the zeroed address holds, makes the kernel pick an unused port, and
// getsockname reads back which one. The socket is closed before returning so that the server can
// bind the number itself. The result is in host byte order, ready to be printed as an argument.
int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  close(fd);
  return ntohs(a.sin_port);
}

// Returns a connected socket that the caller must close, or -1 when nothing accepts on the port.
// The constructor of SentagServer relies on the -1 to keep trying.
int connect_to(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  // After 30 seconds of silence recv fails, so a server that never answers makes a test fail
  // instead of hang.
  timeval t{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
  return fd;
}

// Reads until the peer closes (recv gives 0) or until an error or the receive timeout (negative).
// The caller gets whatever arrived and cannot tell these endings apart.
std::string read_all(int fd) {
  std::string s;
  char buffer[4096];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) s.append(buffer, n);
  return s;
}

// MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE would
// kill the whole test program. The ASSERT leaves only this helper, so the calling test runs on
// after a failure.
void send_all(int fd, const std::string& s) {
  ASSERT_EQ(send(fd, s.data(), s.size(), MSG_NOSIGNAL), static_cast<ssize_t>(s.size()));
}

// A sentag server in the fixture directory; its standard output and error
// go to files there.
class SentagServer {
 public:
  // Starts the server and returns once its port accepts connections. The directory is kept by
  // reference, so it must outlive this object; the tests declare it first.
  SentagServer(const SentagDir& dir, std::vector<std::string> extra = {}) : dir_(dir) {
    port_ = free_port();
    std::vector<std::string> args = {"-server", std::to_string(port_), "-bind", "127.0.0.1"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("resource.xml");
    pid_ = fork();
    if (pid_ == 0) {
      // The child moves into the fixture directory first, because resource.xml and both output
      // files are relative names. It leaves through _exit on failure, so it never runs the test
      // program's own exit handlers.
      if (chdir(dir.dir().c_str()) != 0) _exit(126);
      std::freopen("server.out", "w", stdout);
      std::freopen("server.err", "w", stderr);
      // The pointers refer to the strings in args, which must stay unchanged until execv; the
      // closing null marks the end of the list.
      std::vector<char*> argv = {const_cast<char*>(SENTAG_PATH)};
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(SENTAG_PATH, argv.data());
      _exit(127);
    }
    // 600 tries with 50 ms between them give the server about 30 seconds to come up.
    for (int i = 0; i < 600; ++i) {  // ready once it accepts (it serves the probe as a document)
      int fd = connect_to(port_);
      if (fd >= 0) {
        close(fd);
        return;
      }
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "the server did not start: " << errors();
  }
  // Waiting after the signal makes sure the server is gone before the fixture directory declared
  // ahead of it is destroyed.
  ~SentagServer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  std::string ask(const std::string& request) const {
    int fd = connect_to(port_);
    if (fd < 0) return "<no connection>";
    send_all(fd, request);
    // Closing only the sending half tells the server that the document is complete, while the
    // answer can still be read from the same socket.
    shutdown(fd, SHUT_WR);
    std::string answer = read_all(fd);
    close(fd);
    return answer;
  }
  int port() const { return port_; }
  std::string errors() const { return ReadFile(dir_.path("server.err")); }
  std::string log() const { return ReadFile(dir_.path("server.out")); }

 private:
  const SentagDir& dir_;
  int port_ = -1;
  pid_t pid_ = -1;
};

// What sentag writes for the document when run as one process.
std::string one_process(const SentagDir& dir, const std::vector<std::string>& options) {
  std::string input = dir.write("one.xml", kDoc);
  std::vector<std::string> args = options;
  args.push_back("resource.xml");
  args.push_back(input);
  sentag_test::Result r = dir.sentag(args);
  EXPECT_EQ(r.status, 0) << r.err;
  return r.out;
}

TEST(SentagServer, AnswersAsOneProcessWouldWithEachConnectionsOptions) {
  SentagDir dir;
  SentagServer server(dir);
  const std::vector<std::string> options = {"-tag", "-sent", "S", "-q", ".*/DOC", "-qs", ".*/P"};
  std::string line = "#";
  for (const std::string& o : options) line += " " + o;
  std::string tagged = one_process(dir, options);
  // If the reference output had no sentence marks, the comparison below could pass with the
  // options ignored.
  ASSERT_NE(tagged.find("<S>"), std::string::npos);
  EXPECT_EQ(server.ask(line + "\n" + kDoc), tagged);
  // No options line: the defaults, so no document query and nothing changes.
  EXPECT_EQ(server.ask(kDoc), one_process(dir, {}));
  // "#" right before an option: its "-" is the ignored character, so "tag"
  // is taken for the (unused) input file and tagging stays off.
  EXPECT_EQ(server.ask("#-tag -q .*/DOC -qs .*/P\n" + kDoc), one_process(dir, {"-q", ".*/DOC", "-qs", ".*/P"}));
  // More than 50 words: the rest are dropped, the first ones still hold.
  std::string many = line;
  for (int i = 0; i < 60; ++i) many += " -nws";
  EXPECT_EQ(server.ask(many.substr(0, 200) + "\n" + kDoc),
            one_process(dir, {"-tag", "-sent", "S", "-q", ".*/DOC", "-qs", ".*/P", "-nws"}));
  // Over 256 characters: the rest of the line is read as the document.
  std::string too_long = "# -q .*/DOC " + std::string(300, ' ') + "-tag\n" + kDoc;
  EXPECT_EQ(server.ask(too_long).find("<S>"), std::string::npos);
  std::string log = server.log();
  EXPECT_NE(log.find("waiting for a connection.....\ngot one!  unidentified\n"), std::string::npos);
  EXPECT_NE(log.find("starting\nfinished\n"), std::string::npos);
}

// One server meets three kinds of client in turn: one that stalls in mid-document, one that
// leaves, and a complete one that must be answered while the first is still connected.
TEST(SentagServer, TwoClientsAtOnceAndClientsThatStallOrLeave) {
  SentagDir dir;
  SentagServer server(dir, {"-idle_timeout", "1"});
  std::string expected = one_process(dir, {"-q", ".*/DOC", "-qs", ".*/P"});
  int slow = connect_to(server.port());
  ASSERT_GE(slow, 0);
  // The first 30 characters are the XML declaration (21), its newline and "<DOC><P>" (8), so the
  // client stalls with both elements open and no text sent.
  send_all(slow, "# -q .*/DOC -qs .*/P\n" + kDoc.substr(0, 30));
  int gone = connect_to(server.port());
  send_all(gone, "# -q .*/DOC\n<DOC><P>half");
  close(gone);
  EXPECT_EQ(server.ask("# -q .*/DOC -qs .*/P\n" + kDoc), expected);
  // The slow client stalls past the idle timeout: its child gives up.
  std::string cut = read_all(slow);
  close(slow);
  EXPECT_LT(cut.size(), expected.size());
  // The option is given in seconds and the message in milliseconds: 1 becomes 1000.
  EXPECT_NE(server.errors().find("The client sent nothing for 1000 ms: input ends here"),
            std::string::npos);
  EXPECT_EQ(server.ask("# -q .*/DOC -qs .*/P\n" + kDoc), expected);
}

// All requests go to one server, whose error file keeps growing, so each check looks for a message
// that only its own request should cause.
TEST(SentagServer, RefusesWhatWouldOpenTheServersFiles) {
  SentagDir dir;
  // The file lies in the server's working directory, so the relative name in the entity would
  // resolve to it if the server opened it.
  dir.write("secret.txt", "top secret");
  SentagServer server(dir, {"-max_doc_size", "4096"});
  std::string with_entity =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE DOC [<!ENTITY x SYSTEM \"secret.txt\">]>\n"
      "<DOC><P>&x;</P></DOC>\n";
  EXPECT_EQ(server.ask("# -q .*/DOC\n" + with_entity).find("top secret"), std::string::npos);
  EXPECT_NE(server.errors().find("External entity secret.txt refused"), std::string::npos);

  std::string with_dtd =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE DOC SYSTEM \"secret.txt\">\n<DOC><P>Hi.</P></DOC>\n";
  // A refused external DTD does not end the request: the text of the document still comes back.
  // The -d option below is stricter and yields no answer at all.
  EXPECT_NE(server.ask("# -q .*/DOC\n" + with_dtd).find("Hi."), std::string::npos);

  EXPECT_EQ(server.ask("# -d resource.xml -q .*/DOC\n" + kDoc), "");
  EXPECT_NE(server.errors().find("Doctype resource.xml refused"), std::string::npos);

  // A usage error on the options line ends only that child.
  EXPECT_EQ(server.ask("# one two\n" + kDoc), "");
  EXPECT_NE(server.errors().find("Usage:"), std::string::npos);

  std::string big = "<?xml version=\"1.0\"?>\n<DOC><P>" + std::string(10000, 'a') + "</P></DOC>\n";
  // With about 10000 characters sent against a limit of 4096 bytes, the answer must come out
  // shorter than the request.
  EXPECT_LT(server.ask(big).size(), big.size());
  EXPECT_NE(server.errors().find("The document is larger than 4096 bytes"), std::string::npos);

  // After all the refusals the same server must still give a normal client the full answer.
  EXPECT_EQ(server.ask("# -q .*/DOC -qs .*/P\n" + kDoc),
            one_process(dir, {"-q", ".*/DOC", "-qs", ".*/P"}));
}

// Each case must make sentag exit by itself with status 1, since the call that runs it waits for
// its result.
TEST(SentagServer, ServerOptionsAreChecked) {
  SentagDir dir;
  for (const auto& [args, message] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"-server", "1", "-max_children", "0", "resource.xml"},
            "-max_children needs a whole number from 1 to 4096, not \"0\"\n"},
           {{"-server", "1", "-idle_timeout", "1e3", "resource.xml"},
            "-idle_timeout needs a whole number of seconds up to 86400, not \"1e3\"\n"},
           {{"-server", "1", "resource.xml", "-bind"}, "Option -bind needs a value\n"},
       }) {
    sentag_test::Result r = dir.sentag(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Usage:"), std::string::npos);
  }
  // This socket occupies a port picked by the kernel, so a server told to use the same address and
  // port must fail in bind. It stays open until sentag has finished; closed earlier, the port
  // would be free again.
  int taken = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(taken, 1);
  socklen_t size = sizeof a;
  getsockname(taken, reinterpret_cast<sockaddr*>(&a), &size);
  sentag_test::Result r = dir.sentag(
      {"-server", std::to_string(ntohs(a.sin_port)), "-bind", "127.0.0.1", "resource.xml"});
  close(taken);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bind: Address already in use\n"), std::string::npos) << r.err;
}

}  // namespace
