// URLs: parsing, resolution of relative URLs, and opening "file" and "http"
// URLs as streams (through gzip for names ending in ".gz").
//
// Resolution follows RFC 1808 as far as the library needs it: a relative
// path replaces the last segment of the base path, then "." segments are
// removed and each segment followed by ".." is removed with it.  "http"
// URLs are fetched with one HTTP/1.0 GET, directly or through the proxy
// named by the environment variable "http_proxy" (read by init_url).  Every
// wait on the network (connecting, the response header, each read of the
// body) is bounded by a timeout, 60 seconds unless set otherwise.
//
// Strings handed back (URLs, scheme, host, path) are allocated with salloc
// and belong to the caller (sfree).
#pragma once

#include "xmldoc/parser/charset.h"
#include "xmldoc/parser/stdio16.h"

// Reads "http_proxy" ("host" or "host:port", optionally "http://host:port/");
// done by the first HTTP request when nobody called it before, and again at
// every call.  0 on success.
int init_url(void);
// Settings made by init_url (null / 0 when no proxy is configured).
const char8 *url_proxy_host(void);
int url_proxy_port(void);

// Seconds any single network wait may take (default 60); 0 or less: wait
// without bound.
void url_set_timeout(int seconds);
int url_timeout(void);

// "file:<cwd>/", or "file:/" with a warning when the directory is unknown.
char8 *default_base_url(void);

// Splits a URL.  Outputs may be null when not wanted.  *port is -1 when the
// URL names none.  Returns 0 (it cannot fail except for memory, -1).
int parse_url(const char8 *url, char8 **scheme, char8 **host, int *port, char8 **path);

// Resolves `url` against `base` (the default base when null).  Returns the
// merged URL or null on error (reported); the parts are handed back
// through the non-null outputs (null and -1 on error).
char8 *url_merge(const char8 *url, const char8 *base,
                 char8 **scheme, char8 **host, int *port, char8 **path);

// Merges, then opens for reading ("r") or writing ("w"); only local files
// can be written.  *merged_url (when asked for) receives the merged URL.
FILE16 *url_open(const char8 *url, const char8 *base, const char *mode, char8 **merged_url);
