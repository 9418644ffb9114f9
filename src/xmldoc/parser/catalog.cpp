// XML catalogs: a small reader of catalog files (tags and attributes only;
// comments, processing instructions and the document type declaration are
// skipped) and the resolution of external identifiers in the order of the
// OASIS standard: system, rewriteSystem, systemSuffix, delegateSystem, then
// (when public identifiers are preferred or there is no system identifier)
// public and delegatePublic, then uri entries for the system identifier, then
// nextCatalog, then the next catalog file.
#include "xmldoc/parser/catalog.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <utility>

#include "xmldoc/parser/string16.h"
#include "xmldoc/parser/url.h"
#include "xmldoc/std/memory.h"
#include "xmldoc/std/qx-safe.h"

namespace {

enum { ERR_FILE = 4 };
// resolve_in starts at depth 0 and gives up above this value, so 17 nested catalogs can be
// consulted. This is also what ends the recursion when catalogs name each other in a circle.
const int kMaxDepth = 16;  // delegation and nextCatalog levels followed

// ---- reading catalog files ----------------------------------------------

struct Tag {
    bool end = false;    // "</name>"
    bool empty = false;  // "<name .../>"
    std::string name;    // without a namespace prefix
    std::vector<std::pair<std::string, std::string>> attributes;

    // With a repeated attribute the first one wins. The pointer leads into this tag, so it is good
    // until next_tag overwrites the tag.
    const std::string *attribute(const char *wanted) const {
        for (const auto &a : attributes)
            if (a.first == wanted) return &a.second;
        return nullptr;
    }
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The cut is at the first colon: "a:b:c" becomes "b:c".
std::string strip_prefix(const std::string &name) {
    size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

// Replaces the predefined entities and character references (ASCII only;
// catalogs name URLs and identifiers).
std::string unescape(const std::string &v) {
    // One pass from left to right; replaced text is not scanned again, so "&amp;lt;" comes out as
    // "&lt;" and not as "<".
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '&') {
            out += v[i];
            continue;
        }
        size_t semi = v.find(';', i);
        // Without a closing semicolon the rest of the value is kept literally.
        if (semi == std::string::npos) {
            out += v.substr(i);
            break;
        }
        std::string ref = v.substr(i + 1, semi - i - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
            // "#x41" is read in base 16 from its third character and "#65" in base 10 from its
            // second; both give 65, the letter A.
            long c = ref[1] == 'x' ? std::strtol(ref.c_str() + 2, nullptr, 16)
                                   : std::strtol(ref.c_str() + 1, nullptr, 10);
            // Codes outside 1 to 127 add nothing to the result, while an unknown named reference
            // is copied through unchanged.
            if (c > 0 && c < 128) out += static_cast<char>(c);
        } else
            out += v.substr(i, semi - i + 1);
        // Leaves i on the semicolon, and the loop's own increment steps past it.
        i = semi;
    }
    return out;
}

// Skips to after `until`; false when the text ends first.
bool skip_past(const std::string &t, size_t &i, const char *until) {
    // On failure i is left where it was.
    size_t at = t.find(until, i);
    if (at == std::string::npos) return false;
    i = at + std::strlen(until);
    return true;
}

// The next tag from i; false at the end of the text, and `malformed` set
// when the text ends inside markup.
bool next_tag(const std::string &t, size_t &i, Tag &tag, bool &malformed) {
    // Each pass deals with one piece of markup. Comments, processing instructions and declarations
    // loop round again, and character data between tags is passed over by the search for '<'.
    for (;;) {
        size_t lt = t.find('<', i);
        if (lt == std::string::npos) return false;
        i = lt + 1;
        if (t.compare(i, 3, "!--") == 0) {
            // The expression !(malformed = true) sets the flag and yields false at once, so the
            // caller can tell a fault from a plain end of text, where the flag stays untouched.
            if (!skip_past(t, i, "-->")) return !(malformed = true);
            continue;
        }
        if (t.compare(i, 1, "?") == 0) {
            if (!skip_past(t, i, "?>")) return !(malformed = true);
            continue;
        }
        if (t.compare(i, 1, "!") == 0) {  // the document type declaration
            // A '>' inside quotes or inside the bracketed internal subset must not end the
            // declaration. In <!DOCTYPE c [<!ENTITY a "x">]> the first '>' is met with brackets at
            // 1 and passed over; the second, at 0, ends it.
            int brackets = 0;
            char quote = 0;
            for (; i < t.size(); ++i) {
                char c = t[i];
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '[') {
                    brackets++;
                } else if (c == ']') {
                    brackets--;
                } else if (c == '>' && brackets <= 0) {
                    break;
                }
            }
            if (i >= t.size()) return !(malformed = true);
            ++i;
            continue;
        }
        // The caller passes the same Tag each time, so attributes and flags of the previous tag
        // have to be cleared.
        tag = Tag();
        if (i < t.size() && t[i] == '/') {
            tag.end = true;
            ++i;
        }
        size_t start = i;
        while (i < t.size() && !is_space(t[i]) && t[i] != '>' && t[i] != '/') ++i;
        tag.name = strip_prefix(t.substr(start, i - start));
        for (;;) {
            while (i < t.size() && is_space(t[i])) ++i;
            if (i >= t.size()) return !(malformed = true);
            if (t[i] == '>') {
                ++i;
                // A tag without a name, such as "<>", is malformed; a named one short-circuits
                // before the flag is set.
                return !tag.name.empty() || !(malformed = true);
            }
            // A '/' that is not followed by '>' falls through to the attribute code, where it
            // gives an empty name and so counts as malformed.
            if (t[i] == '/' && i + 1 < t.size() && t[i + 1] == '>') {
                tag.empty = true;
                i += 2;
                return !tag.name.empty() || !(malformed = true);
            }
            size_t name_start = i;
            while (i < t.size() && !is_space(t[i]) && t[i] != '=' && t[i] != '>' && t[i] != '/') ++i;
            std::string name = t.substr(name_start, i - name_start);
            while (i < t.size() && is_space(t[i])) ++i;
            if (name.empty() || i >= t.size() || t[i] != '=') return !(malformed = true);
            ++i;
            while (i < t.size() && is_space(t[i])) ++i;
            if (i >= t.size() || (t[i] != '"' && t[i] != '\'')) return !(malformed = true);
            char quote = t[i++];
            // The value runs to the next quote of the same kind, so it may hold '>', '/' or the
            // other quote.
            size_t end = t.find(quote, i);
            if (end == std::string::npos) return !(malformed = true);
            // References are replaced after the closing quote has been found, so a "&quot;" in the
            // value cannot end it early.
            std::string value = unescape(t.substr(i, end - i));
            i = end + 1;
            // xml:base keeps its prefix; other attributes lose theirs.
            tag.attributes.emplace_back(name == "xml:base" ? name : strip_prefix(name), value);
        }
    }
}

// `reference` resolved against `base`; one with a scheme of its own (a URN,
// an http URL) stays as it is.
std::string absolute(const std::string &reference, const std::string &base) {
    // A scheme is taken to be present when the text starts with a letter and its first colon comes
    // before any slash. "urn:x:y" has no slash, so find gives npos, which is greater than the
    // colon's position, and it stays as it is; "a/b:c" is merged with the base.
    size_t colon = reference.find(':');
    if (colon != std::string::npos && colon > 0 && reference.find('/') > colon &&
        std::isalpha(static_cast<unsigned char>(reference[0])))
        return reference;
    char8 *merged = url_merge(reference.c_str(), base.empty() ? nullptr : base.c_str(), nullptr,
                              nullptr, nullptr, nullptr);
    // When url_merge yields null the reference is used unchanged. Its result is copied into r
    // before being released.
    std::string r = merged ? merged : reference;
    sfree(merged);
    return r;
}

struct EntryForm {
    const char *element;
    CatalogEntry::Kind kind;
    const char *match;   // attribute holding what is matched
    const char *target;  // attribute holding the target
    bool target_is_url;  // resolved against the base (a rewrite prefix too)
};

// CatalogParse compares element names, already without prefix, with the first column. An element
// that is not listed, such as group, makes no entry but still passes its base and preference on to
// its children.
const EntryForm kForms[] = {
    {"system", CatalogEntry::system, "systemId", "uri", true},
    {"public", CatalogEntry::public_id, "publicId", "uri", true},
    {"uri", CatalogEntry::uri, "name", "uri", true},
    {"rewriteSystem", CatalogEntry::rewrite_system, "systemIdStartString", "rewritePrefix", true},
    {"rewriteURI", CatalogEntry::rewrite_uri, "uriStartString", "rewritePrefix", true},
    {"systemSuffix", CatalogEntry::system_suffix, "systemIdSuffix", "uri", true},
    {"uriSuffix", CatalogEntry::uri_suffix, "uriSuffix", "uri", true},
    {"delegateSystem", CatalogEntry::delegate_system, "systemIdStartString", "catalog", true},
    {"delegatePublic", CatalogEntry::delegate_public, "publicIdStartString", "catalog", true},
    {"delegateURI", CatalogEntry::delegate_uri, "uriStartString", "catalog", true},
    {"nextCatalog", CatalogEntry::next_catalog, nullptr, "catalog", true},
};

// Public identifiers compare with their white space normalised.
std::string normalise_public(const std::string &id) {
    // Leading blanks are dropped, inner runs become one space and a trailing one is removed: "  A
    // \n B " becomes "A B". Entries and queries both go through here, since they are then compared
    // byte for byte.
    std::string out;
    for (char c : id) {
        if (is_space(c)) {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else
            out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// ---- the catalogs in use ------------------------------------------------

struct CatalogFile {
    std::vector<CatalogEntry> entries;
};

// Resolution holds pointers into these entries while nested catalogs are being loaded. That works
// because adding to the map does not move the CatalogFile objects, and a file's entries are not
// changed once it is stored.
std::map<std::string, std::unique_ptr<CatalogFile>> loaded;  // by URL; null: unreadable

// A file: URL (or plain path) as a path; "" for other schemes.
std::string local_path(const std::string &url) {
    if (url.compare(0, 7, "file://") == 0) {
        size_t slash = url.find('/', 7);
        return slash == std::string::npos ? "" : url.substr(slash);
    }
    if (url.compare(0, 5, "file:") == 0) return url.substr(5);
    if (url.find("://") != std::string::npos) return "";
    return url;
}

const CatalogFile *load(const std::string &url) {
    auto it = loaded.find(url);
    // A stored null counts as a hit too, so an unreadable catalog is tried and reported once, not
    // at each lookup.
    if (it != loaded.end()) return it->second.get();
    std::unique_ptr<CatalogFile> file;
    std::string path = local_path(url);
    std::ifstream in(path, std::ios::binary);
    if (!path.empty() && in) {
        std::stringstream text;
        text << in.rdbuf();
        file = std::make_unique<CatalogFile>();
        // The URL, not the local path, is handed over as the base for relative targets. After a
        // fault the file is still stored with the entries read up to there.
        if (!CatalogParse(text.str(), url, file->entries)) {
            QXSTD_eprintf("Warning: catalog %s is not well formed; entries after the fault are ignored\n",
                          url.c_str());
            QXSTD_RAISE(ERR_FILE, QXSTD_WARNING);
        }
    } else if (url != "file:///etc/xml/catalog") {  // the default may well be missing
        QXSTD_eprintf("Warning: can't read catalog %s\n", url.c_str());
        QXSTD_RAISE(ERR_FILE, QXSTD_WARNING);
    }
    // Stored even when file is null, which is how a failed read is remembered.
    return (loaded[url] = std::move(file)).get();
}

std::vector<std::string> catalog_files() {
    std::vector<std::string> files;
    const char *list = std::getenv("XML_CATALOG_FILES");
    // The default applies when the variable is unset. A variable set to an empty string yields no
    // words, and so no catalogs at all.
    std::string text = list ? list : "file:///etc/xml/catalog";
    std::istringstream words(text);
    // A word without a colon is taken as a plain path and passed through absolute with no base;
    // one with a colon is kept as a URL.
    for (std::string w; words >> w;) files.push_back(w.find(':') == std::string::npos ? absolute(w, "") : w);
    return files;
}

// An empty prefix matches nothing; otherwise an entry with an empty match string would capture
// each identifier.
bool starts_with(const std::string &s, const std::string &prefix) {
    return !prefix.empty() && s.compare(0, prefix.size(), prefix) == 0;
}

// The size test has to come before the subtraction, which would wrap around for a suffix longer
// than s.
bool ends_with(const std::string &s, const std::string &suffix) {
    return !suffix.empty() && s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct Query {
    std::string publicid, systemid;
    bool has_public, has_system;
};

enum Outcome { found, not_found, stop };  // stop: delegation failed, look no further

Outcome resolve_in(const std::string &url, const Query &q, int depth, std::string &result);

// The delegated catalogs of the matching entries, longest prefix first.
Outcome delegate(const std::vector<const CatalogEntry *> &matches, Query q, bool system_part,
                 int depth, std::string &result) {
    // The stable sort keeps entries with equally long prefixes in catalog order. The query is
    // taken by value, so clearing one of its flags below leaves the caller's query intact.
    std::vector<const CatalogEntry *> sorted = matches;
    std::stable_sort(sorted.begin(), sorted.end(), [](const CatalogEntry *a, const CatalogEntry *b) {
        return a->match.size() > b->match.size();
    });
    // The delegated catalogs see only the part of the identifier delegated.
    if (system_part) q.has_public = false;
    else q.has_system = false;
    for (const CatalogEntry *e : sorted)
        if (resolve_in(e->target, q, depth + 1, result) == found) return found;
    // Returning stop and not not_found makes resolve_in leave without trying its later steps, and
    // makes CatalogResolve give up the remaining catalog files.
    return stop;
}

// The longest rewrite or suffix match of `kind` against `id`.
const CatalogEntry *longest(const CatalogFile *f, CatalogEntry::Kind kind, const std::string &id,
                            bool prefix) {
    // The comparison of lengths is strict, so of two equally long matches the earlier entry is
    // kept.
    const CatalogEntry *best = nullptr;
    for (const CatalogEntry &e : f->entries)
        if (e.kind == kind && (prefix ? starts_with(id, e.match) : ends_with(id, e.match)) &&
            (!best || e.match.size() > best->match.size()))
            best = &e;
    return best;
}

Outcome resolve_in(const std::string &url, const Query &q, int depth, std::string &result) {
    // Reported as not_found and not as stop, so the callers can still go on to other catalogs.
    if (depth > kMaxDepth) return not_found;
    const CatalogFile *f = load(url);
    if (!f) return not_found;
    if (q.has_system) {
        // The first exact match in catalog order wins. The comma expression here and below stores
        // the target in result and then returns found.
        for (const CatalogEntry &e : f->entries)
            if (e.kind == CatalogEntry::system && e.match == q.systemid) return result = e.target, found;
        if (const CatalogEntry *e = longest(f, CatalogEntry::rewrite_system, q.systemid, true))
            return result = e->target + q.systemid.substr(e->match.size()), found;
        if (const CatalogEntry *e = longest(f, CatalogEntry::system_suffix, q.systemid, false))
            return result = e->target, found;
        std::vector<const CatalogEntry *> delegates;
        for (const CatalogEntry &e : f->entries)
            if (e.kind == CatalogEntry::delegate_system && starts_with(q.systemid, e.match))
                delegates.push_back(&e);
        // One matching delegate entry settles the outcome: whatever delegate returns is final for
        // this catalog, and the steps below are not reached.
        if (!delegates.empty()) return delegate(delegates, q, true, depth, result);
    }
    if (q.has_public) {
        // When the query also has a system identifier, an entry counts only if public identifiers
        // were preferred where it was declared. In a query without one, the preference plays no
        // part.
        for (const CatalogEntry &e : f->entries)
            if (e.kind == CatalogEntry::public_id && e.match == q.publicid &&
                (e.prefer_public || !q.has_system))
                return result = e.target, found;
        std::vector<const CatalogEntry *> delegates;
        for (const CatalogEntry &e : f->entries)
            if (e.kind == CatalogEntry::delegate_public && starts_with(q.publicid, e.match))
                delegates.push_back(&e);
        if (!delegates.empty()) return delegate(delegates, q, false, depth, result);
    }
    if (q.has_system) {  // entries for URIs name system identifiers too in many catalogs
        for (const CatalogEntry &e : f->entries)
            if (e.kind == CatalogEntry::uri && e.match == q.systemid) return result = e.target, found;
        if (const CatalogEntry *e = longest(f, CatalogEntry::rewrite_uri, q.systemid, true))
            return result = e->target + q.systemid.substr(e->match.size()), found;
        if (const CatalogEntry *e = longest(f, CatalogEntry::uri_suffix, q.systemid, false))
            return result = e->target, found;
    }
    // Further catalogs are tried in the order listed, with the whole query, once nothing in this
    // catalog has matched.
    for (const CatalogEntry &e : f->entries)
        if (e.kind == CatalogEntry::next_catalog && resolve_in(e.target, q, depth + 1, result) == found)
            return found;
    return not_found;
}

}  // namespace

bool CatalogParse(const std::string &text, const std::string &base,
                  std::vector<CatalogEntry> &entries) {
    struct Context {
        std::string base;
        bool prefer_public;
    };
    // A stack of the settings in force, one level per open element. The bottom level holds the
    // catalog's own URL and the default preference for public identifiers.
    std::vector<Context> open{{base, true}};
    size_t i = 0;
    Tag tag;
    bool malformed = false;
    while (next_tag(text, i, tag, malformed)) {
        if (tag.end) {
            // The bottom level is kept even if there are more end tags than start tags, because
            // open.back() below needs a non-empty stack.
            if (open.size() > 1) open.pop_back();
            continue;
        }
        // A copy, so that xml:base and prefer on this element reach the element itself and its
        // children but not its siblings. Both are applied before the entry is built, since its
        // target is resolved against the new base.
        Context here = open.back();
        if (const std::string *b = tag.attribute("xml:base")) here.base = absolute(*b, here.base);
        // Any other value leaves the inherited preference as it was.
        if (const std::string *prefer = tag.attribute("prefer")) {
            if (*prefer == "public") here.prefer_public = true;
            if (*prefer == "system") here.prefer_public = false;
        }
        for (const EntryForm &form : kForms) {
            if (tag.name != form.element) continue;
            const std::string *match = form.match ? tag.attribute(form.match) : nullptr;
            const std::string *target = tag.attribute(form.target);
            // An element lacking a needed attribute makes no entry. The break leaves the table
            // loop alone, so the element's settings are still pushed for its children.
            if ((form.match && !match) || !target) break;
            CatalogEntry e;
            e.kind = form.kind;
            // Public identifiers are normalised here just as CatalogResolve does with the query;
            // system identifiers and URIs are kept exactly as written.
            e.match = match ? (form.kind == CatalogEntry::public_id ||
                                       form.kind == CatalogEntry::delegate_public
                                   ? normalise_public(*match)
                                   : *match)
                            : "";
            e.target = form.target_is_url ? absolute(*target, here.base) : *target;
            e.prefer_public = here.prefer_public;
            entries.push_back(e);
            break;
        }
        // An empty tag has no end tag to pop its level, so pushing one would leak its settings to
        // the elements that follow.
        if (!tag.empty) open.push_back(here);
    }
    return !malformed;
}

char8 *CatalogResolve(const char8 *publicid, const char8 *systemid) {
    Query q;
    // An empty string counts as an absent identifier, the same as null.
    q.has_public = publicid && *publicid;
    q.has_system = systemid && *systemid;
    if (!q.has_public && !q.has_system) return nullptr;
    if (q.has_public) q.publicid = normalise_public(publicid);
    if (q.has_system) q.systemid = systemid;
    std::string result;
    // The list of files is taken from the environment on each call, while the contents of files
    // already loaded come from the cache.
    for (const std::string &file : catalog_files()) {
        Outcome o = resolve_in(file, q, 0, result);
        if (o == found) return strdup8(result.c_str());
        if (o == stop) break;
    }
    return nullptr;
}

// Remembered failures go as well, so unreadable catalogs are tried again. Pointers returned by
// load become invalid, so this must not run during a resolution.
void CatalogReset(void) { loaded.clear(); }
