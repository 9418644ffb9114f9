// The compiled trie file: its layout, a checked parser and an encoder.
//
// Layout (integers are 32-bit little-endian; an "area" is a byte count followed
// by that many bytes):
//   "COMPILED TRIE\0"                 14-byte cookie
//   exact flag                        1 byte
//   longest key                       4 bytes
//   record area                       20 bytes a record: length, has value,
//                                     count, has path, has next (the record
//                                     that follows is the next of the same list)
//   node area                         8 bytes a node: number, 1-based index of
//                                     its first record or 0
//   path area                         NUL-terminated paths, in record order
//   value area                        NUL-terminated values, in record order
//   hash-table section "TTRIE_DICR_STR" whose keys are the node keys; walking
//                                     it bucket by bucket, the k-th entry with
//                                     a non-zero value belongs to node k.
// The file is read whole and every count, offset and index is checked against
// its size before use, so a truncated or damaged file gives an error instead
// of a wild read or a huge allocation; the node table is read and written by
// the compiled hash-table section code (tagger/models/hash_section.h), which
// checks its structure itself. Templates (TTrieReader, TTrieWriter) turn the
// parsed image into a trie and a trie into a file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "xmldoc/std/hash.h"

namespace compiled_trie {

inline constexpr std::string_view kCookie{"COMPILED TRIE\0", 14};
inline constexpr std::string_view kSectionType = "TTRIE_DICR_STR";
inline constexpr size_t kRecordBytes = 20;
inline constexpr size_t kNodeBytes = 8;

struct Record {
  int32_t length = 0;
  int32_t count = 0;
  const char* value = nullptr;  // into the image's value area, or null
  const char* path = nullptr;   // into the image's path area, or null
  bool has_next = false;        // the following record is the next of the same list
};

struct Node {
  int32_t number = 0;
  int32_t first_record = -1;  // 0-based index into the records, -1 for none
};

struct TableDeleter {
  void operator()(HashStruct* table) const;
};
using TablePtr = std::unique_ptr<HashStruct, TableDeleter>;

// The checked content of one compiled trie file.
struct Image {
  bool exact = false;
  int32_t longest = 0;
  std::vector<Record> records;
  std::vector<Node> nodes;
  // The node table as read from the file, and its entries that carry a node:
  // node_entries[k] belongs to nodes[k].
  TablePtr table;
  std::vector<HashList*> node_entries;
  // Storage the record pointers point into (vectors keep their buffer when moved).
  std::vector<char> path_area;
  std::vector<char> value_area;
};

// Why a file could not be read. The message is the text to show.
class Error : public std::runtime_error {
 public:
  enum class Kind { CannotOpen, NotATrie, Truncated, Damaged };
  Error(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Parses the bytes of a compiled trie file; name is used in messages.
// The hash-section messages ("File  is not of compiled type\n", "Compiled hash
// file not of right type\n", "%d wrong tag class\n") go to the error stream as
// the section reader prints them; every failure throws Error.
Image parse(std::string_view bytes, const std::string& name);

// Reads and parses a file.
Image load(const std::string& file_name);

// Keeps the text of the last load or write failure so that it can be thrown as
// a const char* (valid until the next failure).
const char* remember_failure(const std::string& message);
// Prints the short-read message ("error during fread") and ends the program
// with status 1.
[[noreturn]] void fail_short_read();

// Encodes a compiled trie file node by node. The nodes must be added in the
// walk order of the node table given (bucket by bucket, each chain in order,
// entries without a node left out): the k-th entry carrying a node is read
// back as the k-th node of the node area.
class Builder {
 public:
  Builder(bool exact, int32_t longest, HashStruct* table);
  void add_node(int32_t number);
  // A record of the node added last, in list order.
  void add_record(int32_t length, std::optional<std::string_view> value, int32_t count,
                  std::optional<std::string_view> path);
  std::string bytes() const;
  // Writes the file; throws Error (Kind::CannotOpen) when it cannot be written.
  void write(const std::string& file_name) const;

 private:
  bool exact_;
  int32_t longest_;
  HashStruct* table_;
  std::string records_, nodes_, paths_, values_;
  uint32_t record_count_ = 0;
  size_t last_node_ = std::string::npos;
};

}  // namespace compiled_trie
