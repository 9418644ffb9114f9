// HTTP input against a real server on 127.0.0.1 run by the test itself: a
// thread with a listening socket on an ephemeral port answers each
// connection with what the test asks for (a document, an error status, a
// malformed header, silence) and records the requests it received.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include "io_test_support.h"
#include "xmldoc/parser/input.h"
#include "xmldoc/parser/url.h"
#include "xmldoc/std/memory.h"

using iotest::ErrorCapture;

namespace {

// Runs url_open, and the entity reading built on it, against a loopback server living in the test
// process. The server's thread takes one connection at a time, reads and records the request,
// passes the socket to the test's handler and then closes it, while the test's own thread acts as
// the client. The two threads share the request list under a mutex and an atomic stop flag. The
// IoHttp fixture removes any proxy setting and shortens the timeout before each test, then
// restores both.
class TestServer {
public:
    using Handler = std::function<void(int fd, TestServer &server)>;

    // Binds to port 0, which lets the system pick a free port, and reads the choice back with
    // getsockname so that url() can name it.
    explicit TestServer(Handler handler) : handler_(std::move(handler)) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        if (::bind(listen_fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && ::listen(listen_fd_, 8) == 0) {
            socklen_t len = sizeof addr;
            getsockname(listen_fd_, reinterpret_cast<sockaddr *>(&addr), &len);
            port_ = ntohs(addr.sin_port);
        }
        // Started last, once the socket is listening. A client that connects before the thread
        // reaches accept waits in the listen queue instead of being refused.
        thread_ = std::thread([this] { serve(); });
    }
    ~TestServer() { stop(); }

    void stop() {
        // Tests may call stop() before the destructor does. The exchange lets just the first call
        // go on, since joining the thread a second time would throw.
        if (stopping_.exchange(true))
            return;
        // The thread must be gone before the socket is closed, or it could poll a descriptor
        // number that has been reused.
        thread_.join();
        ::close(listen_fd_);
    }
    bool stopping() const { return stopping_; }
    int port() const { return port_; }
    std::string url(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Returns a copy made under the lock, so the caller can look at it while the thread still
    // runs.
    std::vector<std::string> requests() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

    static void send_all(int fd, const std::string &data) {
        size_t done = 0;
        while (done < data.size()) {
            // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns writing to a
            // connection the client has already dropped into an error return; the default SIGPIPE
            // would end the test process.
            ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += size_t(n);
        }
    }
    // Waits until the test stops the server.
    void stall() {
        // The connection stays open and silent for as long as this loop runs, because serve()
        // closes it only after the handler returns.
        while (!stopping_)
            usleep(10000);
    }

private:
    void serve() {
        while (!stopping_) {
            pollfd p{listen_fd_, POLLIN, 0};
            // The wait is limited to 20 ms so that the loop looks at stopping_ again soon; a
            // blocking accept would keep stop() waiting in join.
            if (poll(&p, 1, 20) <= 0)
                continue;
            int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::string request = read_request(fd);
            {
                // The lock is released before the handler runs, so a stalling handler does not
                // block requests().
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
            }
            // The close that follows marks the end of the body for replies without a
            // Content-Length.
            handler_(fd, *this);
            ::close(fd);
        }
    }
    std::string read_request(int fd) {
        std::string r;
        // Reads up to the blank line that ends the headers. The search covers all the text
        // received so far, because the four bytes may be split between two recv calls. If the
        // client closes or the server is stopped first, the partial text is returned.
        while (!stopping_ && r.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            char buf[512];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            r.append(buf, size_t(n));
        }
        return r;
    }

    Handler handler_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

TestServer::Handler reply(const std::string &response) {
    // The response is captured by value, since the handler runs on the server's thread after
    // reply() has returned.
    return [response](int fd, TestServer &) { TestServer::send_all(fd, response); };
}

std::string read_stream(FILE16 *f) {
    std::string out;
    unsigned char buf[1024];
    int n;
    // Both the end of the stream and an error end the loop, so the result is whatever arrived
    // until then.
    while ((n = Readu(f, buf, sizeof buf)) > 0)
        out.append(reinterpret_cast<char *>(buf), size_t(n));
    return out;
}

std::string gzip(const std::string &text) {
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
    // format.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case, so that the single deflate call with Z_FINISH can complete; the
    // resize below cuts off the unused zeros.
    std::string out(deflateBound(&z, uLong(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(text.data()));
    z.avail_in = uInt(text.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// No proxy from the environment of whoever runs the tests, a short timeout
// so that a fault cannot stall the suite, and both restored afterwards.
class IoHttp : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied before unsetenv, which may invalidate the pointer.
        if (const char *p = std::getenv("http_proxy"))
            saved_proxy_ = p, had_proxy_ = true;
        unsetenv("http_proxy");
        // init_url takes the proxy from the environment, so it has to follow each change of
        // http_proxy, here, in TearDown and within the tests.
        init_url();
        saved_timeout_ = url_timeout();
        url_set_timeout(10);
    }
    void TearDown() override {
        if (had_proxy_)
            setenv("http_proxy", saved_proxy_.c_str(), 1);
        else
            unsetenv("http_proxy");
        init_url();
        url_set_timeout(saved_timeout_);
    }
    std::string saved_proxy_;
    bool had_proxy_ = false;
    int saved_timeout_ = 60;
};

}  // namespace

// SetUp saves the timeout before it sets 10, and TearDown puts it back, so the value seen here is
// still the library's default whichever tests ran earlier.
TEST_F(IoHttp, DefaultTimeoutIsOneMinute) { EXPECT_EQ(saved_timeout_, 60); }

TEST_F(IoHttp, Status200DeliversTheBodyAfterTheHeaders) {
    std::string body = "<doc>h\xC3\xA9llo</doc>\r\n<!-- end -->";
    // The 20000-character header must be skipped whole. The body holds non-ASCII bytes and a CR
    // LF, which have to come through unchanged because the stream is read raw.
    TestServer server(reply("HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nX-Long: " + std::string(20000, 'v') +
                            "\r\nServer: test\r\n\r\n" + body));
    char8 *merged = nullptr;
    FILE16 *f = url_open("/doc.xml", server.url("/dir/").c_str(), "r", &merged);
    ASSERT_NE(f, nullptr);
    // The leading slash replaces the whole path of the base, so /dir/ disappears from the merged
    // URL.
    EXPECT_STREQ(merged, server.url("/doc.xml").c_str());
    sfree(merged);
    EXPECT_EQ(read_stream(f), body);
    EXPECT_EQ(Fclose(f), 0);
    server.stop();
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "GET /doc.xml HTTP/1.0\r\nConnection: close\r\nHost: 127.0.0.1:" +
                                        std::to_string(server.port()) + "\r\n\r\n");
}

TEST_F(IoHttp, EntitiesAreReadThroughInputSources) {
    TestServer server(reply("HTTP/1.1 200 Fine\nX: y\n\nline one\r\nline two"));  // bare newlines accepted
    std::string url = server.url("/e.xml");
    iotest::TestEntity e(url.c_str());
    InputSource s = EntityOpen(e.get());
    ASSERT_NE(s, nullptr);
    // An input source turns CR LF into a single newline, unlike the raw stream of the test before.
    EXPECT_EQ(iotest::read_all(s), "line one\nline two");
    EXPECT_STREQ(EntityDescription(e.get()), url.c_str());
    SourceClose(s);
}

TEST_F(IoHttp, GzipBodiesAreDecompressed) {
    std::string text;
    for (int i = 0; i < 500; i++)
        text += "<p n='" + std::to_string(i) + "'>text</p>\n";
    // No header announces the compression, so the client has only the .gz in the URL or the bytes
    // themselves to go by.
    TestServer server(reply("HTTP/1.0 200 OK\r\n\r\n" + gzip(text)));
    std::string url = server.url("/doc.xml.gz");
    iotest::TestEntity e(url.c_str());
    InputSource s = EntityOpen(e.get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(iotest::read_all(s), text);
    SourceClose(s);
}

TEST_F(IoHttp, ErrorResponsesAreReported) {
    struct Case {
        std::string response, message;
    } cases[] = {
        {"HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", "Error: can't retrieve \"@URL@\": 404 Not Found\n"},
        {"HTTP/1.1 302 Found\r\n\r\n", "Error: can't retrieve \"@URL@\": 302 Found\n"},
        // A long status line is cut, never overflows: the reason keeps 80 characters.
        {"HTTP/1.0 500 " + std::string(5000, 'R') + "\r\n\r\n",
         "Error: can't retrieve \"@URL@\": 500 " + std::string(80, 'R') + "\n"},
        {"SPLAT\r\n\r\n", "Error: bad header from server for URL \"@URL@\"\n0 SPLAT\n"},
        {"HTTP/1.0 200\r\n\r\n", "Error: bad header from server for URL \"@URL@\"\n3 HTTP/1.0 200\n"},
        {"", "Error: bad header from server for URL \"@URL@\"\n0 \n"},
        {"HTTP/1.0 200 OK\r\nX-Header: cut", "Error: EOF in headers retrieving \"@URL@\"\n"},
    };
    for (const Case &c : cases) {
        // Each case gets a server of its own and so a port unknown beforehand, which is why the
        // messages carry @URL@ (5 characters) until the URL is known. The empty response is a
        // connection closed without a byte sent, and the last case ends within a header although
        // its status was 200.
        TestServer server(reply(c.response));
        std::string url = server.url("/missing.xml");
        std::string message = c.message;
        message.replace(message.find("@URL@"), 5, url);
        ErrorCapture errors;
        EXPECT_EQ(url_open(url.c_str(), nullptr, "r", nullptr), nullptr) << c.response.substr(0, 40);
        EXPECT_EQ(errors.text(), message);
        EXPECT_EQ(QXSTD_errno, 4);
    }
}

TEST_F(IoHttp, ProxyFromTheEnvironmentGetsTheWholeUrl) {
    TestServer proxy(reply("HTTP/1.0 200 OK\r\n\r\nvia proxy"));
    setenv("http_proxy", ("127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
    ASSERT_EQ(init_url(), 0);
    EXPECT_STREQ(url_proxy_host(), "127.0.0.1");
    EXPECT_EQ(url_proxy_port(), proxy.port());
    // Names under .invalid never resolve, so a successful read means that the connection went to
    // the proxy. The Host line still names the document's server, with a port only where the URL
    // gives one.
    const char *urls[] = {"http://docs.example.invalid/a/b.xml", "http://docs.example.invalid:8000/c.xml"};
    for (const char *url : urls) {
        FILE16 *f = url_open(url, nullptr, "r", nullptr);
        ASSERT_NE(f, nullptr) << url;
        EXPECT_EQ(read_stream(f), "via proxy");
        Fclose(f);
    }
    proxy.stop();
    ASSERT_EQ(proxy.requests().size(), 2u);
    EXPECT_EQ(proxy.requests()[0],
              "GET http://docs.example.invalid/a/b.xml HTTP/1.0\r\nConnection: close\r\nHost: docs.example.invalid\r\n\r\n");
    EXPECT_EQ(proxy.requests()[1], "GET http://docs.example.invalid:8000/c.xml HTTP/1.0\r\nConnection: close\r\n"
                                   "Host: docs.example.invalid:8000\r\n\r\n");
}

TEST_F(IoHttp, ProxySettingForms) {
    struct Case {
        const char *value, *host;
        int port;
    } cases[] = {
        {"proxyhost", "proxyhost", 80},  // no colon: port 80
        {"proxyhost:3128", "proxyhost", 3128},
        {"http://proxyhost:8080/", "proxyhost", 8080},
    };
    for (const Case &c : cases) {
        setenv("http_proxy", c.value, 1);
        // Only the setting is parsed here and nothing connects, so proxyhost need not exist.
        init_url();
        EXPECT_STREQ(url_proxy_host(), c.host) << c.value;
        EXPECT_EQ(url_proxy_port(), c.port) << c.value;
    }
    unsetenv("http_proxy");
    init_url();
    // Reading the environment again without the variable must also drop the proxy of the last
    // case.
    EXPECT_EQ(url_proxy_host(), nullptr);
}

TEST_F(IoHttp, RefusedConnectionIsReported) {
    // A port that was just free and on which nobody listens.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x.xml";
    ErrorCapture errors;
    EXPECT_EQ(url_open(url.c_str(), nullptr, "r", nullptr), nullptr);
    EXPECT_EQ(errors.text(),
              "Error: connection to host \"127.0.0.1\" failed for http URL \"" + url + "\": Connection refused\n");

    // The same closed port now serves as the proxy, and the message must name the proxy host
    // rather than the host in the URL.
    setenv("http_proxy", ("127.0.0.1:" + std::to_string(ntohs(addr.sin_port))).c_str(), 1);
    init_url();
    // Drops the first message, so that the comparison below sees the second alone.
    errors.clear();
    EXPECT_EQ(url_open("http://elsewhere.invalid/y", nullptr, "r", nullptr), nullptr);
    EXPECT_EQ(errors.text(), "Error: connection to proxy host \"127.0.0.1\" failed for http URL "
                             "\"http://elsewhere.invalid/y\": Connection refused\n");
}

TEST_F(IoHttp, SilentServerHitsTheTimeout) {
    TestServer server([](int, TestServer &s) { s.stall(); });
    // Overrides the 10 seconds from SetUp to keep the test short. The server's destructor later
    // ends the stall.
    url_set_timeout(1);
    std::string url = server.url("/slow.xml");
    ErrorCapture errors;
    EXPECT_EQ(url_open(url.c_str(), nullptr, "r", nullptr), nullptr);
    EXPECT_EQ(errors.text(),
              "Error: timed out after 1 seconds waiting for the response to http URL \"" + url + "\"\n");
}

TEST_F(IoHttp, ServerStallingInTheBodyEndsTheEntity) {
    // The headers and one whole line arrive before the silence, so opening succeeds and the
    // timeout strikes while the body is being read.
    TestServer server([](int fd, TestServer &s) {
        TestServer::send_all(fd, "HTTP/1.0 200 OK\r\n\r\n<doc>partial\n");
        s.stall();
    });
    url_set_timeout(1);
    std::string url = server.url("/stall.xml");
    iotest::TestEntity e(url.c_str());
    ErrorCapture errors;
    InputSource s = EntityOpen(e.get());
    ASSERT_NE(s, nullptr);
    // Text received before the timeout is still delivered, and the entity then ends as at a normal
    // end; the fault shows only in the messages, one about the timeout and one about the stream.
    EXPECT_EQ(iotest::read_all(s), "<doc>partial\n");
    EXPECT_EQ(errors.text(), "Error: timed out after 1 seconds waiting for data from http URL \"" + url +
                                 "\"\nI/O error on stream <" + url + ">, ignore further errors\n");
    SourceClose(s);
}
