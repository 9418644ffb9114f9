// URL parsing and resolution, and opening of "file" and "http" URLs.
//
// HTTP: one HTTP/1.0 GET with "Connection: close".  The response header is
// read byte by byte straight from the socket (it is short), so that the
// descriptor stands exactly at the start of the body and can be handed to a
// plain socket stream or to zlib.  The status line is kept to its first
// 1023 bytes and every other header line is skipped without being stored,
// so a hostile server cannot overflow anything; a header larger than 1 MB
// in all is refused.  Every wait (connect, each read, each write) is bounded
// by the timeout through SO_RCVTIMEO / SO_SNDTIMEO.
#include "xmldoc/parser/url.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include "xmldoc/parser/string16.h"
#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

enum { ERR_FILE = 4, ERR_WRITE = 8 };
// Both limits are in bytes. HEADER_TOTAL_MAX covers the status line and the header lines together,
// because http_connect hands one running total to each read_header_line call.
enum { STATUS_LINE_MAX = 1024, HEADER_TOTAL_MAX = 1 << 20 };

// Settings of the whole process, shared by its HTTP requests. An empty proxy_host means a direct
// connection, whatever proxy_port holds.
static std::string proxy_host;
static int proxy_port = 0;
static bool url_initialised = false;
static int network_timeout = 60;

// Severity 0 goes with a warning after which the work goes on, severity 1 with an error after
// which the calling function gives up. The callers print their message first and raise afterwards.
static void raise(int number, int severity) { QXSTDError(number, severity, __FILE__, __LINE__); }

static char8 *copy_string(const std::string &s) { return strdup8(s.c_str()); }

// ---- Settings -------------------------------------------------------------

int init_url(void) {
    // Set before the environment is looked at, so that a run without a proxy also counts as
    // initialised and http_connect does not come back here for each request.
    url_initialised = true;
    proxy_host.clear();
    proxy_port = 0;
    const char *env = std::getenv("http_proxy");
    if (!env || !*env)
        return 0;
    std::string v = env;
    if (v.compare(0, 7, "http://") == 0)
        v.erase(0, 7);
    size_t slash = v.find('/');
    if (slash != std::string::npos)
        v.erase(slash);
    size_t colon = v.find(':');
    if (colon == std::string::npos) {
        proxy_host = v;
        proxy_port = 80;
    } else {
        proxy_host = v.substr(0, colon);
        // atoi gives 0 for text that does not start with a number, so "cache:" and "cache:x" both
        // end up with port 80, like a value without a colon.
        proxy_port = std::atoi(v.c_str() + colon + 1);
        if (proxy_port <= 0)
            proxy_port = 80;
    }
    return 0;
}

// The pointer belongs to proxy_host and holds until the next init_url, which clears the string.
// The caller must not free it.
const char8 *url_proxy_host(void) { return proxy_host.empty() ? nullptr : proxy_host.c_str(); }
int url_proxy_port(void) { return proxy_host.empty() ? 0 : proxy_port; }

void url_set_timeout(int seconds) { network_timeout = seconds; }
int url_timeout(void) { return network_timeout; }

// ---- Parsing and merging --------------------------------------------------

char8 *default_base_url(void) {
    std::vector<char> dir(4096);
    // Only ERANGE, a buffer too small for the path, is worth another try with twice the size.
    // Another error, or a buffer already above 1 MB, ends in the "file:/" fallback.
    while (!getcwd(dir.data(), dir.size())) {
        if (errno != ERANGE || dir.size() > (1u << 20)) {
            QXSTD_eprintf("Warning: can't get current directory for default base url\n");
            raise(ERR_FILE, 0);
            return strdup8("file:/");
        }
        dir.resize(dir.size() * 2);
    }
    std::string d = dir.data();
    // The slash matters to url_merge, which keeps a base path up to its last slash: with "/home/u"
    // a relative "a.xml" would become "/home/a.xml" instead of "/home/u/a.xml".
    if (d.empty() || d.back() != '/')
        d += '/';
    return copy_string("file:" + d);
}

namespace {

struct ParsedUrl {
    bool has_scheme = false, has_host = false;
    std::string scheme, host, path;
    int port = -1;
};

ParsedUrl split_url(const char8 *url) {
    ParsedUrl u;
    const char *p = url;
    const char *colon = std::strchr(p, ':');
    const char *slash = std::strchr(p, '/');
    // A colon marks a scheme only when it stands before the first slash, so "dir/a:b" is a plain
    // path while "file:a" has the scheme "file".
    if (colon && (!slash || colon < slash)) {
        u.has_scheme = true;
        u.scheme.assign(p, colon);
        p = colon + 1;
    }
    if (p[0] == '/' && p[1] == '/') {
        p += 2;
        const char *end = p + std::strcspn(p, "/");
        const char *port = static_cast<const char *>(std::memchr(p, ':', static_cast<size_t>(end - p)));
        u.has_host = true;
        u.host.assign(p, port ? port : end);
        if (port) {
            const char *q = port + 1;
            if (*q >= '0' && *q <= '9') {
                // Digits stop being added once the number passes 100000, so a long row of them
                // cannot overflow: the value stays at 1000009 or below and fits the int. A colon
                // without a digit after it leaves the port at -1.
                long n = 0;
                for (; q < end && *q >= '0' && *q <= '9'; q++)
                    n = n > 100000 ? n : n * 10 + (*q - '0');
                u.port = int(n);
            }
        }
        p = end;
    }
    u.path = *p ? p : "/";
    if (u.path.find('\\') != std::string::npos) {
        QXSTD_eprintf("Warning: illegal backslashes in URL path \"%s\"replaced by slashes\n", u.path.c_str());
        raise(ERR_FILE, 0);
        for (char &c : u.path)
            if (c == '\\')
                c = '/';
    }
    return u;
}

// Removes "." segments and "segment/.." pairs from an absolute path.
std::string normalise_path(const std::string &path) {
    // Works as a stack of segments: "/a/./b/../c" pushes a, skips ".", pushes b, pops it for ".."
    // and pushes c, giving "/a/c". A ".." with nothing left to remove is kept, so "/../x" stays as
    // it is. Empty segments inside the path are kept too, and "/a/b/.." ends as "/a/".
    std::vector<std::string> out;
    size_t i = 1;  // past the leading "/"
    bool trailing_slash = false;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        bool last = j == std::string::npos;
        std::string seg = path.substr(i, last ? std::string::npos : j - i);
        if (seg == ".") {
            trailing_slash = last;
        } else if (seg == ".." && !out.empty() && out.back() != "..") {
            out.pop_back();
            trailing_slash = last;
        } else if (!last || !seg.empty()) {
            out.push_back(seg);
            trailing_slash = false;
        } else {
            trailing_slash = true;
        }
        if (last)
            break;
        i = j + 1;
    }
    std::string r;
    for (const std::string &seg : out)
        r += "/" + seg;
    if (trailing_slash || r.empty())
        r += "/";
    return r;
}

std::string unparse(const std::string &scheme, bool has_host, const std::string &host, int port,
                    const std::string &path) {
    // A path that starts with "//" would read as a host: write an empty host first.
    if (!has_host)
        return scheme + (path.compare(0, 2, "//") == 0 ? "://" : ":") + path;
    if (port < 0)
        return scheme + "://" + host + path;
    return scheme + "://" + host + ":" + std::to_string(port) + path;
}

}  // namespace

int parse_url(const char8 *url, char8 **scheme, char8 **host, int *port, char8 **path) {
    ParsedUrl u = split_url(url);
    // The outputs are separate copies for the caller. A missing scheme or host is handed back as
    // null, which differs from an empty one; the return value depends on the copy of the path
    // alone.
    if (scheme)
        *scheme = u.has_scheme ? copy_string(u.scheme) : nullptr;
    if (host)
        *host = u.has_host ? copy_string(u.host) : nullptr;
    if (port)
        *port = u.port;
    if (path && !(*path = copy_string(u.path)))
        return -1;
    return 0;
}

char8 *url_merge(const char8 *url, const char8 *base, char8 **scheme, char8 **host, int *port, char8 **path) {
    // The outputs get their empty values before anything can fail, so that each early return below
    // leaves null and -1 behind and the caller has nothing to free.
    if (scheme)
        *scheme = nullptr;
    if (host)
        *host = nullptr;
    if (port)
        *port = -1;
    if (path)
        *path = nullptr;
    ParsedUrl u = split_url(url);
    ParsedUrl m;
    // With a scheme and a host or rooted path the URL needs no base. Its path is kept as written:
    // the removal of dot segments further down applies to resolved URLs only.
    if (u.has_scheme && (u.has_host || u.path[0] == '/')) {
        m = u;
    } else {
        // default_base is non-null only when it was made here, and b may point to it. That is why
        // the messages using b are printed before sfree(default_base) on each way out.
        char8 *default_base = base ? nullptr : default_base_url();
        const char8 *b = base ? base : default_base;
        if (!b)
            return nullptr;
        ParsedUrl bu = split_url(b);
        // A base must itself be absolute, with a scheme and either a host or a path from the root;
        // otherwise there is nothing firm to resolve against.
        if (!bu.has_scheme || (!bu.has_host && bu.path[0] != '/')) {
            QXSTD_eprintf("Error: bad base URL <%s>\n", b);
            sfree(default_base);
            raise(ERR_FILE, 1);
            return nullptr;
        }
        // The URL has a scheme but a relative path, such as "file:a.xml". It is accepted, with a
        // warning, as relative to a base of the same scheme; under another scheme the base path
        // would mean nothing for it.
        if (u.has_scheme) {
            if (strcasecmp8(u.scheme.c_str(), bu.scheme.c_str()) != 0) {
                QXSTD_eprintf("Error: relative URL <%s> has scheme different from base <%s>\n", url, b);
                sfree(default_base);
                raise(ERR_FILE, 1);
                return nullptr;
            }
            QXSTD_eprintf("Warning: relative URL <%s> contains scheme, contrary to RFC 1808\n", url);
            raise(ERR_FILE, 0);
        }
        sfree(default_base);
        m.has_scheme = true;
        m.scheme = bu.scheme;
        // A URL that names its own host takes just the scheme from the base; its port and path
        // come with the host. Otherwise host and port are the base's, and a rooted path replaces
        // the base path as a whole.
        if (u.has_host) {
            m.has_host = true;
            m.host = u.host;
            m.port = u.port;
            m.path = u.path;
        } else {
            m.has_host = bu.has_host;
            m.host = bu.host;
            m.port = bu.port;
            // A relative path replaces what follows the last slash of the base path: base
            // "/docs/a.xml" with "img/b.xml" keeps "/docs/" and gives "/docs/img/b.xml".
            if (u.path[0] == '/')
                m.path = u.path;
            else
                m.path = bu.path.substr(0, bu.path.rfind('/') + 1) + u.path;
        }
        if (m.path[0] == '/')
            m.path = normalise_path(m.path);
    }
    char8 *merged = copy_string(unparse(m.scheme, m.has_host, m.host, m.port, m.path));
    if (scheme)
        *scheme = copy_string(m.scheme);
    if (host)
        *host = m.has_host ? copy_string(m.host) : nullptr;
    if (port)
        *port = m.port;
    if (path)
        *path = copy_string(m.path);
    return merged;
}

// ---- Opening --------------------------------------------------------------

static bool is_standard_name(const char8 *name) {
    return std::strcmp(name, "stdin") == 0 || std::strcmp(name, "stdout") == 0 ||
           std::strcmp(name, "stderr") == 0 || std::strcmp(name, "-") == 0;
}

static bool is_write_mode(const char *mode) { return mode[0] == 'w' || mode[0] == 'a'; }

// Wraps an open descriptor for gzip reading or writing.
static FILE16 *gzip_stream(int fd, const char *mode, const char8 *url) {
    // On success zlib owns the descriptor and closes it together with gz. When gzdopen fails the
    // descriptor is still ours, hence the close in the error branch.
    gzFile gz = gzdopen(fd, is_write_mode(mode) ? "wb" : "rb");
    if (!gz) {
        QXSTD_eprintf("Error: can't open \"%s\" for gzip %s\n", url, is_write_mode(mode) ? "writing" : "reading");
        ::close(fd);
        raise(ERR_FILE, 1);
        return nullptr;
    }
    FILE16 *f = MakeFILE16FromGzip(gz, mode);
    if (!f)
        gzclose(gz);
    return f;
}

static FILE16 *open_file(const char8 *url, const std::string &path, bool has_host, const char *mode) {
    if (has_host) {
        QXSTD_eprintf("Warning: ignoring host part in file URL \"%s\"\n", url);
        raise(ERR_FILE, 0);
    }
    FILE *fp = stdsfopen(path.c_str(), mode);
    if (!fp)
        return nullptr;
    // The standard streams belong to the process. They are noted here so that closing the FILE16
    // does not close them; other files get SetCloseUnderlying below.
    bool standard = fp == stdin || fp == stdout || fp == stderr;
    if (EndsWith(url, ".gz")) {
        // zlib works on a descriptor of its own. The duplicate survives the closing of fp, so the
        // FILE and the gzip stream do not both try to close the same descriptor.
        int fd = dup(fileno(fp));
        stdfclose(fp);
        if (fd < 0) {
            QXSTD_eprintf("Error: can't open \"%s\": %s\n", url, strErr());
            raise(ERR_FILE, 1);
            return nullptr;
        }
        return gzip_stream(fd, mode, url);
    }
    FILE16 *f = MakeFILE16FromFILE(fp, mode);
    if (!f) {
        stdfclose(fp);
        return nullptr;
    }
    if (!standard)
        SetCloseUnderlying(f, 1);
    return f;
}

namespace {

// Reads one byte from the socket: 1, 0 at the end, -1 on error or timeout
// (reported, naming the URL).
int read_byte(int fd, unsigned char *c, const char8 *url) {
    for (;;) {
        ssize_t n = ::read(fd, c, 1);
        if (n >= 0)
            return int(n);
        if (errno == EINTR)
            continue;
        // The socket is a blocking one, so these two codes mean that the receive timeout set in
        // connect_to ran out before a byte came.
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            QXSTD_eprintf("Error: timed out after %d seconds waiting for the response to http URL \"%s\"\n",
                          network_timeout, url);
        else
            QXSTD_eprintf("Error: read from socket failed for http URL \"%s\": %s\n", url, strErr());
        raise(ERR_FILE, 1);
        return -1;
    }
}

// Reads a header line into `line`, keeping at most `keep` bytes of it (the
// rest is read and dropped) and ignoring carriage returns.  1 for a line,
// 0 at the end of data before a newline, -1 on error; *length is the
// line's full length, *total counts all bytes read.
int read_header_line(int fd, std::string &line, size_t keep, size_t *length, long *total, const char8 *url) {
    line.clear();
    *length = 0;
    for (;;) {
        unsigned char c;
        int r = read_byte(fd, &c, url);
        if (r <= 0)
            return r;
        if (++*total > HEADER_TOTAL_MAX) {
            QXSTD_eprintf("Error: response header too long retrieving \"%s\"\n", url);
            raise(ERR_FILE, 1);
            return -1;
        }
        if (c == '\n')
            return 1;
        if (c == '\r')
            continue;
        // Carriage returns have been passed over by now, so a line of just CR LF has length 0.
        // http_connect relies on this to see the end of the header even though it keeps no text.
        ++*length;
        if (line.size() < keep)
            line += char(c);
    }
}

bool write_all(int fd, const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
        // send may take fewer bytes than offered, so the loop goes on from done. MSG_NOSIGNAL
        // turns a connection closed by the server into an error return; without it the process
        // would get SIGPIPE.
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            QXSTD_eprintf("Error: write to socket failed: %s\n", strErr());
            raise(ERR_WRITE, 1);
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Connects to host:port; the descriptor or -1 (reported).
int connect_to(const std::string &host, int port, bool via_proxy, const char8 *url) {
    const char *which = via_proxy ? "proxy " : "";
    struct addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    struct addrinfo *list = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &list) != 0 || !list) {
        QXSTD_eprintf("Error: can't find address for %shost \"%s\" in http URL \"%s\"\n", which, host.c_str(), url);
        raise(ERR_FILE, 1);
        return -1;
    }
    int fd = -1;
    std::string failure;
    // The addresses are tried in the order of the list until one accepts. failure holds the reason
    // of the latest attempt and is reported when none did.
    for (struct addrinfo *a = list; a; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd < 0) {
            QXSTD_eprintf("Error: system call socket failed: %s\n", strErr());
            freeaddrinfo(list);
            raise(ERR_FILE, 1);
            return -1;
        }
        // The options are set before connect because the send timeout bounds the connecting as
        // well. A timeout of 0 or less leaves the socket without a bound.
        if (network_timeout > 0) {
            struct timeval tv = {network_timeout, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        }
        int r;
        do
            r = ::connect(fd, a->ai_addr, a->ai_addrlen);
        while (r < 0 && errno == EINTR);
        if (r == 0)
            break;
        // A connect that outlasts the send timeout comes back with EINPROGRESS, which would read
        // oddly as a system message, so it is reported as a timeout.
        if (errno == EINPROGRESS || errno == EAGAIN)
            failure = "timed out after " + std::to_string(network_timeout) + " seconds";
        else
            failure = strErr();
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(list);
    if (fd < 0) {
        QXSTD_eprintf("Error: connection to %shost \"%s\" failed for http URL \"%s\": %s\n", which, host.c_str(), url,
                      failure.c_str());
        raise(ERR_FILE, 1);
    }
    return fd;
}

}  // namespace

// Sends the request and reads the response header; the descriptor
// positioned at the body, or -1 (reported).
static int http_connect(const char8 *url, const std::string &host, int port, const std::string &path) {
    if (!url_initialised)
        init_url();
    bool via_proxy = !proxy_host.empty();
    int fd = via_proxy ? connect_to(proxy_host, proxy_port, true, url)
                       : connect_to(host, port >= 0 ? port : 80, false, url);
    if (fd < 0)
        return -1;
    // A proxy needs the complete URL to know where to go, while the server itself is asked for the
    // path alone.
    std::string request = "GET " + (via_proxy ? std::string(url) : path) + " HTTP/1.0\r\nConnection: close\r\n";
    // The Host line names a port only when the URL did; the default of 80 used for connecting is
    // not written out.
    if (port >= 0)
        request += "Host: " + host + ":" + std::to_string(port) + "\r\n\r\n";
    else
        request += "Host: " + host + "\r\n\r\n";
    if (!write_all(fd, request)) {
        ::close(fd);
        return -1;
    }
    std::string line;
    size_t length = 0;
    long total = 0;
    int r = read_header_line(fd, line, STATUS_LINE_MAX - 1, &length, &total, url);
    if (r < 0) {
        ::close(fd);
        return -1;
    }
    int major = 0, minor = 0, status = 0;
    // The scan takes at most 80 characters of the reason, which with the closing NUL fills the
    // array exactly.
    char reason[81] = "";
    int fields = std::sscanf(line.c_str(), "HTTP/%d.%d %d %80[^\n]", &major, &minor, &status, reason);
    if (fields < 4) {
        // sscanf returns a negative value when the line is empty, which the message shows as 0
        // fields.
        QXSTD_eprintf("Error: bad header from server for URL \"%s\"\n%d %s\n", url, fields < 0 ? 0 : fields, line.c_str());
        ::close(fd);
        raise(ERR_FILE, 1);
        return -1;
    }
    if (status != 200) {
        QXSTD_eprintf("Error: can't retrieve \"%s\": %d %s\n", url, status, reason);
        ::close(fd);
        raise(ERR_FILE, 1);
        return -1;
    }
    for (;;) {
        // Nothing of these lines is kept (keep is 0); their length alone tells the blank line that
        // ends the header from the others. Data ending before that line is an error, as the body
        // was never reached.
        r = read_header_line(fd, line, 0, &length, &total, url);
        if (r < 0) {
            ::close(fd);
            return -1;
        }
        if (r == 0) {
            QXSTD_eprintf("Error: EOF in headers retrieving \"%s\"\n", url);
            ::close(fd);
            raise(ERR_FILE, 1);
            return -1;
        }
        if (length == 0)
            break;
    }
    return fd;
}

static FILE16 *open_http(const char8 *url, bool has_host, const std::string &host, int port,
                         const std::string &path, const char *mode) {
    if (is_write_mode(mode) || std::strchr(mode, '+')) {
        QXSTD_eprintf("Error: can't open http URL \"%s\" for writing\n", url);
        raise(ERR_FILE, 1);
        return nullptr;
    }
    if (!has_host || host.empty()) {
        QXSTD_eprintf("Error: no host part in http URL \"%s\"\n", url);
        raise(ERR_FILE, 1);
        return nullptr;
    }
    int fd = http_connect(url, host, port, path);
    if (fd < 0)
        return nullptr;
    if (EndsWith(url, ".gz"))
        return gzip_stream(fd, mode, url);
    std::string description = "http URL \"" + std::string(url) + "\"";
    FILE16 *f = MakeFILE16FromSocket(fd, description.c_str(), network_timeout);
    if (!f)
        ::close(fd);
    return f;
}

FILE16 *url_open(const char8 *url, const char8 *base, const char *mode, char8 **merged_url) {
    if (merged_url)
        *merged_url = nullptr;
    // The standard names are caught before merging, since url_merge would take "-" or "stdin" for
    // a file name relative to the base.
    if (is_standard_name(url)) {
        FILE *fp = stdsfopen(url, mode);
        if (!fp)
            return nullptr;
        FILE16 *f = MakeFILE16FromFILE(fp, mode);
        if (f && merged_url)
            *merged_url = strdup8(url);
        return f;
    }
    char8 *scheme = nullptr, *host = nullptr, *path = nullptr;
    int port = -1;
    char8 *merged = url_merge(url, base, &scheme, &host, &port, &path);
    if (!merged)
        return nullptr;
    FILE16 *f = nullptr;
    if (strcasecmp8(scheme, "file") == 0) {
        f = open_file(merged, path, host != nullptr && *host, mode);
    } else if (strcasecmp8(scheme, "http") == 0) {
        f = open_http(merged, host != nullptr, host ? host : "", port, path, mode);
    } else {
        QXSTD_eprintf("Error: scheme \"%s\" not implemented\n", scheme);
        raise(ERR_FILE, 1);
    }
    sfree(scheme);
    sfree(host);
    sfree(path);
    // The merged URL goes to the caller only together with an open stream. In the other cases it
    // is freed here and *merged_url keeps the null set at the top.
    if (f && merged_url)
        *merged_url = merged;
    else
        sfree(merged);
    return f;
}
