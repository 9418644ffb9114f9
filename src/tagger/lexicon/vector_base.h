// The abstract growable sequence `Vector` and the per-element text I/O that
// its concrete forms share.
//
// Every container of the family is addressed by a 0-based index; a negative
// index counts from the end (-1 is the last element).  An index outside the
// sequence is not an error: readers get no element (a null pointer) and
// editors do nothing and say so in their result.
//
// The virtual operations are declared in a fixed order (read one element,
// destructor, size, clear, growth step, element at, find, set, insert,
// remove, swap, write, load from a named file, load from a stream, save to
// a named file) so that derived forms override them consistently.
#pragma once

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

// How one element is compared, written and read as text.  Numbers are
// written one per line in a form that reads back exactly; strings are one
// line each (without their line feed).  Other types can be kept in a vector
// but not read or written.
template <class T>
struct VectorElement {
  static bool equal(const T& a, const T& b) { return a == b; }
  // Negative, zero or positive like strcmp.
  static int compare(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }
  static bool readable() { return false; }
  static bool read(FILE*, T&) { return false; }
  static bool write(FILE*, const T&) { return false; }
};

namespace vector_detail {

// Reads one line of any length; false at the end of the stream.
inline bool read_line(FILE* in, std::string& line) {
  line.clear();
  int c;
  while ((c = std::fgetc(in)) != EOF) {
    if (c == '\n') return true;
    line.push_back(static_cast<char>(c));
  }
  return !line.empty();
}

template <class T>
struct NumberElement {
  static bool equal(const T& a, const T& b) { return a == b; }
  static int compare(const T& a, const T& b) { return a < b ? -1 : (b < a ? 1 : 0); }
  static bool readable() { return true; }
  static bool read(FILE* in, T& out) {
    std::string line;
    // Skip blank lines so that hand-written files with empty lines load.
    do {
      if (!read_line(in, line)) return false;
    } while (line.find_first_not_of(" \t\r") == std::string::npos);
    const char* text = line.c_str();
    char* end = nullptr;
    errno = 0;
    if constexpr (std::is_floating_point_v<T>) {
      long double v = std::strtold(text, &end);
      if (end == text || errno == ERANGE) return false;
      out = static_cast<T>(v);
    } else if constexpr (std::is_signed_v<T>) {
      long long v = std::strtoll(text, &end, 10);
      if (end == text || errno == ERANGE) return false;
      out = static_cast<T>(v);
    } else {
      unsigned long long v = std::strtoull(text, &end, 10);
      if (end == text || errno == ERANGE) return false;
      out = static_cast<T>(v);
    }
    return true;
  }
  static bool write(FILE* out, const T& v) {
    if constexpr (std::is_floating_point_v<T>) {
      return std::fprintf(out, "%.17Lg\n", static_cast<long double>(v)) > 0;
    } else if constexpr (std::is_signed_v<T>) {
      return std::fprintf(out, "%lld\n", static_cast<long long>(v)) > 0;
    } else {
      return std::fprintf(out, "%llu\n", static_cast<unsigned long long>(v)) > 0;
    }
  }
};

// Byte-wise comparison of C strings; an absent string sorts before any text.
inline int compare_text(const char* a, const char* b) {
  if (!a || !b) return (a != nullptr) - (b != nullptr);
  return std::strcmp(a, b);
}

}  // namespace vector_detail

template <> struct VectorElement<int> : vector_detail::NumberElement<int> {};
template <> struct VectorElement<unsigned> : vector_detail::NumberElement<unsigned> {};
template <> struct VectorElement<long> : vector_detail::NumberElement<long> {};
template <> struct VectorElement<long long> : vector_detail::NumberElement<long long> {};
template <> struct VectorElement<short> : vector_detail::NumberElement<short> {};
template <> struct VectorElement<float> : vector_detail::NumberElement<float> {};
template <> struct VectorElement<double> : vector_detail::NumberElement<double> {};

namespace vector_detail {

// Borrowed C strings compare by content; they can be written but not read
// (reading would need an owner: use IVector).
template <class Text>
struct TextPointerElement {
  static bool equal(const char* a, const char* b) { return compare_text(a, b) == 0; }
  static int compare(const char* a, const char* b) { return compare_text(a, b); }
  static bool readable() { return false; }
  static bool read(FILE*, Text&) { return false; }
  static bool write(FILE* out, const char* s) { return std::fprintf(out, "%s\n", s ? s : "") >= 0; }
};

}  // namespace vector_detail

template <> struct VectorElement<const char*> : vector_detail::TextPointerElement<const char*> {};
template <> struct VectorElement<char*> : vector_detail::TextPointerElement<char*> {};
template <>
struct VectorElement<std::string> {
  static bool equal(const std::string& a, const std::string& b) { return a == b; }
  static int compare(const std::string& a, const std::string& b) { return a.compare(b); }
  static bool readable() { return true; }
  static bool read(FILE* in, std::string& out) { return vector_detail::read_line(in, out); }
  static bool write(FILE* out, const std::string& s) {
    return std::fwrite(s.data(), 1, s.size(), out) == s.size() && std::fputc('\n', out) != EOF;
  }
};

template <class T>
class Vector {
 public:
  using value_type = T;
  // Equality test used by find in place of the element type's own.
  using Equal = bool (*)(const T& a, const T& b);

  // Reads one element from a text stream into the vector's end; false when
  // the stream holds no further element.
  virtual bool read_element(FILE* in) = 0;
  virtual ~Vector() = default;
  virtual int size() const = 0;
  virtual void clear() = 0;
  // The minimum number of places added when the vector grows (at least 20).
  virtual void set_growth_step(int step) = 0;
  // The element at the index, or null when the index is outside.
  virtual T* at(int index) = 0;
  virtual const T* at(int index) const = 0;
  // Index of the first element equal to the value (by the predicate when
  // one is given), or -1.
  virtual int find(const T& value, Equal equal = nullptr) const = 0;
  // Replaces the element at the index; false when the index is outside.
  virtual bool set(int index, const T& value) = 0;
  // Inserts before the index (at the size: appends); the position of the
  // new element, or -1 when the index is outside.
  virtual int insert(int index, const T& value) = 0;
  virtual bool remove(int index) = 0;
  virtual bool swap(int i, int j) = 0;
  // Writes every element, one per line; false on a write error.
  virtual bool write(FILE* out) const = 0;
  // Appends every element of the named file (opened in text mode); the
  // number of elements read, or -1 with "Cannot open file NAME" on stderr.
  virtual int load_file(const char* name) = 0;
  // Appends every element that the stream still holds; their number.
  virtual int load_stream(FILE* in) = 0;
  // Writes the vector to the named file; the number of elements written, or
  // -1 with "Cannot open file NAME" on stderr.
  virtual int save_file(const char* name) const = 0;

  // Conveniences on top of the virtual operations.
  int add(const T& value) { return insert(size(), value); }
  bool empty() const { return size() == 0; }
  // The element at the index, or the fallback when the index is outside.
  T get(int index, T fallback = T{}) const {
    const T* p = at(index);
    return p ? *p : fallback;
  }

 protected:
  static void report_unopenable(const char* name) {
    std::fprintf(stderr, "Cannot open file %s\n", name ? name : "");
  }
};
