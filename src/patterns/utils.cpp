/* utils.cpp — word splitting and the file and file-name helpers of utils.h.
 *
 * Splitting follows one rule: skip delimiters, take the word up to the next
 * delimiter, stop on an empty word, after size words or at the end of the
 * text.  File loading reads in growing chunks, so it works on pipes and
 * special files whose size is not known in advance.
 */
#include "patterns/utils.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

char *copy_bytes(const char *s, std::size_t n) {
  char *copy = static_cast<char *>(std::malloc(n + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, s, n);
  copy[n] = '\0';
  return copy;
}

char *copy_string(const std::string &s) { return copy_bytes(s.data(), s.size()); }

bool is_name_byte(unsigned char c) { return std::isalnum(c) || c == '_'; }

}  // namespace

/* ---- Splitting ---------------------------------------------------------- */

int tokenize_string_custom(char *text, char **array, int size, const char *delimiters,
                           int destructive) {
  if (!text || !array || size <= 0) return 0;
  if (!delimiters) delimiters = "";
  int count = 0;
  char *p = text;
  while (count < size) {
    p += std::strspn(p, delimiters);
    if (*p == '\0') break;
    std::size_t length = std::strcspn(p, delimiters);
    bool at_end = p[length] == '\0';
    if (destructive) {
      array[count] = p;
      p[length] = '\0';
    } else {
      array[count] = copy_bytes(p, length);
    }
    ++count;
    if (at_end) break;
    p += length + 1;
  }
  return count;
}

int tokenize_string(const char *text, char **array, int size) {
  // Not destructive: the text is only read.
  return tokenize_string_custom(const_cast<char *>(text), array, size, " \n\r\t", 0);
}

int tokenize_buffer(char *text, char **array, int size, const char *delimiters) {
  return tokenize_string_custom(text, array, size, delimiters, 1);
}

void free_char_array(char **array, int size) {
  if (!array) return;
  for (int i = 0; i < size; ++i) {
    char *p = array[i];
    if (!p) continue;
    // The same pointer may stand in several places: clear all before freeing.
    for (int j = i; j < size; ++j) {
      if (array[j] == p) array[j] = nullptr;
    }
    std::free(p);
  }
}

/* ---- Files -------------------------------------------------------------- */

int is_cookie_file(const char *filename, const char *cookie) {
  if (!filename || !cookie) return 0;
  FILE *f = std::fopen(filename, "rb");
  if (!f) return 0;
  std::size_t want = std::strlen(cookie) + 1;  // the cookie and its NUL
  std::string head(want, '\0');
  std::size_t got = std::fread(head.data(), 1, want, f);
  std::fclose(f);
  return got == want && std::memcmp(head.data(), cookie, want) == 0;
}

char *load_file(const char *filename, std::size_t *length) {
  if (!filename) return nullptr;
  FILE *f = std::fopen(filename, "rb");
  if (!f) return nullptr;
  std::string content;
  char chunk[1 << 16];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) content.append(chunk, n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return nullptr;
  if (length) *length = content.size();
  return copy_string(content);
}

/* Joining: a relative name (beginning with neither "/" nor "\" and without a
 * drive colon as second byte) is put after the directory and a separator —
 * "\" when the directory holds one, else "/" — unless the directory already
 * ends with it.  In URL style a drive directory "C:..." is written "/C:/..."
 * and every backslash of the result becomes a slash.  An absolute name, or
 * no (or an empty) directory, gives a copy of the name. */
char *MkFullFilename(const char *directory, const char *name, int url_style) {
  if (!name) return nullptr;
  bool relative = name[0] != '\\' && name[0] != '/' && !(name[0] != '\0' && name[1] == ':');
  std::string result;
  if (directory && *directory && relative) {
    std::size_t dlen = std::strlen(directory);
    if (url_style == 1 && dlen >= 2 && directory[1] == ':') {
      result += '/';
      result += directory[0];
      result += ":/";
      if (dlen > 3) result.append(directory + 3);
    } else {
      result = directory;
    }
    char separator = std::strchr(directory, '\\') ? '\\' : '/';
    // In URL style both separators end up as "/", so either one will do.
    char last = result.empty() ? '\0' : result.back();
    bool has_separator = last == separator || (url_style == 1 && (last == '/' || last == '\\'));
    if (!has_separator) result += separator;
    result += name;
  } else {
    result = name;
  }
  if (url_style == 1) {
    for (char &c : result) {
      if (c == '\\') c = '/';
    }
  }
  return copy_string(result);
}

char *expand_env(char *text) {
  if (!text || !std::strchr(text, '$')) return text;
  constexpr int kMaxExpansions = 10;
  std::string result;
  int expanded = 0;
  const char *p = text;
  while (*p) {
    if (*p != '$' || expanded == kMaxExpansions) {
      result += *p++;
      continue;
    }
    const char *name = ++p;
    while (is_name_byte(static_cast<unsigned char>(*p))) ++p;
    std::string var(name, static_cast<std::size_t>(p - name));
    const char *value = var.empty() ? nullptr : std::getenv(var.c_str());
    if (value) result += value;
    ++expanded;
  }
  return copy_string(result);
}

char *get_attr(const char *text, const char *name) {
  if (!text || !name) return nullptr;
  std::size_t nlen = std::strlen(name);
  for (const char *line = text; line;) {
    if (std::strncmp(line, name, nlen) == 0) {
      const char *p = line + nlen;
      while (*p == ' ') ++p;
      if (*p == '=') ++p;
      while (*p == ' ') ++p;
      return copy_bytes(p, std::strcspn(p, " \n"));
    }
    line = std::strchr(line, '\n');
    if (line) ++line;
  }
  return nullptr;
}

char *fgets_from_s(char *buffer, int length, char **cursor) {
  if (!buffer || !cursor || !*cursor || length < 2) return nullptr;
  char *line = *cursor;
  if (*line == '\0') {
    *cursor = nullptr;
    return nullptr;
  }
  std::size_t room = static_cast<std::size_t>(length) - 1;
  const char *lf = std::strchr(line, '\n');
  std::size_t n = lf ? static_cast<std::size_t>(lf - line) + 1 : std::strlen(line);
  if (n > room) n = room;
  std::memcpy(buffer, line, n);
  buffer[n] = '\0';
  if (!lf && line[n] == '\0') {
    *cursor = nullptr;  // the last line, without a line feed
  } else {
    *cursor = line + n;
  }
  return buffer;
}
