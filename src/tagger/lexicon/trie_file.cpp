// Checked parser and encoder of the compiled trie file (see trie_file.h).
//
// The parser works on the whole file in memory through a cursor that refuses
// to step past the end, so every count and offset is compared with the bytes
// that are really there before anything is allocated or indexed. The embedded
// node table is a compiled hash-table section whose offsets are absolute
// positions in the file; it is read through a memory stream over the file's
// bytes by the section reader, after a check that its parts lie inside the
// file (so that a file cut short is told apart from a damaged one).
#include "tagger/lexicon/trie_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <sys/stat.h>

#include "tagger/models/hash_section.h"
#include "tagger/models/little_endian.h"
#include "xmldoc/std/hash.h"

namespace compiled_trie {

namespace {

constexpr uint32_t kMaxTypeName = 256;

Error truncated() { return Error(Error::Kind::Truncated, "error during fread"); }

class Cursor {
 public:
  Cursor(std::string_view bytes, const std::string& name) : bytes_(bytes), name_(name) {}

  size_t pos() const { return pos_; }
  size_t left() const { return bytes_.size() - pos_; }
  std::string_view bytes() const { return bytes_; }

  // A read past the end of the file is a short read.
  void need(size_t n) const {
    if (n > left()) throw truncated();
  }
  uint8_t u8() {
    need(1);
    return static_cast<uint8_t>(bytes_[pos_++]);
  }
  uint32_t u32() {
    need(4);
    uint32_t v = load_u32(bytes_, pos_);
    pos_ += 4;
    return v;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  std::string_view take(size_t n) {
    need(n);
    std::string_view s = bytes_.substr(pos_, n);
    pos_ += n;
    return s;
  }
  // The bytes from here up to an absolute offset, which must not lie behind us.
  std::string_view take_until(uint32_t offset, const char* what) {
    if (offset < pos_) damaged(std::string(what) + " points backwards");
    return take(offset - pos_);
  }
  [[noreturn]] void damaged(const std::string& why) const {
    throw Error(Error::Kind::Damaged, name_ + " is a damaged compiled trie: " + why + "\n");
  }

 private:
  std::string_view bytes_;
  const std::string& name_;
  size_t pos_ = 0;
};

// An area: a 32-bit byte count, then the bytes.
std::string_view read_area(Cursor& in) { return in.take(in.u32()); }

// The NUL-terminated texts of an area, pointing into storage.
std::vector<const char*> split_texts(const std::vector<char>& storage, Cursor& in, const char* what) {
  std::vector<const char*> texts;
  if (storage.empty()) return texts;
  if (storage.back() != '\0') in.damaged(std::string("the last text of the ") + what + " area is not terminated");
  for (size_t start = 0; start < storage.size();) {
    texts.push_back(storage.data() + start);
    start += std::strlen(storage.data() + start) + 1;
  }
  return texts;
}

// Gives every record flagged in has one text of the area, in order. An empty
// area means that no record has one.
void assign_texts(std::vector<Record>& records, const std::vector<bool>& has, const std::vector<const char*>& texts,
                  const char* Record::*field, Cursor& in, const char* what) {
  if (texts.empty()) return;
  size_t next = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    if (!has[i]) continue;
    if (next == texts.size()) in.damaged(std::string("more records with a ") + what + " than texts in its area");
    records[i].*field = texts[next++];
  }
}

// An entry of the node table carries a node unless its value is "N" (no value)
// or the number 0.
void* node_marker(const char* text) {
  std::string_view t(text);
  bool none = t == "N" || (!t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c == '0'; }));
  return none ? nullptr : reinterpret_cast<void*>(static_cast<intptr_t>(1));
}

// The parts of the section, from the cursor on, must lie inside the file; a
// section cut short is a short read. A type name that is too long and offsets
// that point backwards are left to the section reader, which reports them.
void check_section_fits(Cursor in) {
  uint32_t type_length = in.u32();
  if (type_length >= kMaxTypeName) return;
  in.take(type_length);
  uint32_t capacity = in.u32();
  for (int part = 0; part < 2; ++part) {  // value section, key section
    uint32_t end = in.u32();
    if (end < in.pos()) return;
    in.take(end - in.pos());
  }
  in.take(static_cast<size_t>(capacity) * 4);
  in.need(in.u32());
}

}  // namespace

Image parse(std::string_view bytes, const std::string& name) {
  Cursor in(bytes, name);
  if (bytes.size() < kCookie.size() || bytes.substr(0, kCookie.size()) != kCookie)
    throw Error(Error::Kind::NotATrie, name + " is not a compiled trie\n");
  in.take(kCookie.size());

  Image image;
  image.exact = in.u8() != 0;
  image.longest = in.i32();

  std::string_view record_area = read_area(in);
  if (record_area.size() % kRecordBytes != 0) in.damaged("its record area is not made of whole records");
  size_t record_count = record_area.size() / kRecordBytes;
  image.records.resize(record_count);
  std::vector<bool> has_value(record_count), has_path(record_count);
  {
    Cursor records(record_area, name);
    for (size_t i = 0; i < record_count; ++i) {
      Record& r = image.records[i];
      r.length = records.i32();
      has_value[i] = records.u32() != 0;
      r.count = records.i32();
      has_path[i] = records.u32() != 0;
      r.has_next = records.u32() != 0;
      if (r.has_next && i + 1 == record_count) in.damaged("its last record points to a next one");
    }
  }

  std::string_view node_area = read_area(in);
  if (node_area.size() % kNodeBytes != 0) in.damaged("its node area is not made of whole nodes");
  image.nodes.resize(node_area.size() / kNodeBytes);
  {
    Cursor nodes(node_area, name);
    for (Node& n : image.nodes) {
      n.number = nodes.i32();
      uint32_t first = nodes.u32();
      if (first > record_count) in.damaged("a node points past the last record");
      n.first_record = static_cast<int32_t>(first) - 1;
    }
  }

  std::string_view paths = read_area(in);
  image.path_area.assign(paths.begin(), paths.end());
  std::string_view values = read_area(in);
  image.value_area.assign(values.begin(), values.end());
  assign_texts(image.records, has_path, split_texts(image.path_area, in, "path"), &Record::path, in, "path");
  assign_texts(image.records, has_value, split_texts(image.value_area, in, "value"), &Record::value, in, "value");

  size_t section_start = in.pos();
  check_section_fits(in);
  std::FILE* stream = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  if (!stream) throw Error(Error::Kind::CannotOpen, "Can't open compiled file : " + name + "\n");
  HashStruct* table = nullptr;
  if (fseeko(stream, static_cast<off_t>(section_start), SEEK_SET) == 0)
    table = ReadCompiledHash(stream, node_marker, kSectionType.data(), nullptr);
  std::fclose(stream);
  if (!table) in.damaged("its node table cannot be read");
  image.table.reset(table);

  for (int b = 0; b < table->size; ++b)
    for (HashList* e = table->lists[b]; e; e = e->next)
      if (e->word && e->val) image.node_entries.push_back(e);
  if (image.node_entries.size() != image.nodes.size()) {
    std::ostringstream why;
    why << "its node table has " << image.node_entries.size() << " nodes, its node area " << image.nodes.size();
    in.damaged(why.str());
  }
  return image;
}

void TableDeleter::operator()(HashStruct* table) const { FreeHashStructM(table, 1); }

Image load(const std::string& file_name) {
  std::FILE* file = std::fopen(file_name.c_str(), "rb");
  if (!file) throw Error(Error::Kind::CannotOpen, "Can't open compiled file : " + file_name + "\n");
  // One read of the whole file; the size only sizes the buffer, the bytes
  // really read are what the parser sees.
  std::string bytes;
  struct stat info {};
  if (fstat(fileno(file), &info) == 0 && info.st_size > 0) bytes.resize(static_cast<size_t>(info.st_size));
  size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
  bytes.resize(got);
  char more[4096];
  while (size_t n = std::fread(more, 1, sizeof more, file)) bytes.append(more, n);  // a file that grew, or a pipe
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) throw truncated();
  return parse(bytes, file_name);
}

// ---------------------------------------------------------------------------
// Encoding

Builder::Builder(bool exact, int32_t longest, HashStruct* table) : exact_(exact), longest_(longest), table_(table) {}

void Builder::add_node(int32_t number) {
  put_u32(nodes_, static_cast<uint32_t>(number));
  last_node_ = nodes_.size();
  put_u32(nodes_, 0);  // first record, set by the node's first add_record
}

void Builder::add_record(int32_t length, std::optional<std::string_view> value, int32_t count,
                         std::optional<std::string_view> path) {
  if (last_node_ == std::string::npos) throw std::logic_error("compiled trie record before its node");
  if (load_u32(nodes_, last_node_) == 0) patch_u32(nodes_, last_node_, record_count_ + 1);
  else patch_u32(records_, records_.size() - 4, 1);  // the previous record of this node has a next one
  put_u32(records_, static_cast<uint32_t>(length));
  put_u32(records_, value ? 1 : 0);
  put_u32(records_, static_cast<uint32_t>(count));
  put_u32(records_, path ? 1 : 0);
  put_u32(records_, 0);
  if (value) values_.append(*value).push_back('\0');
  if (path) paths_.append(*path).push_back('\0');
  ++record_count_;
}

namespace {
// Every node entry gets the same value text, so the value section holds one line.
char* node_value_text(void*) { return strdup("1"); }
}  // namespace

std::string Builder::bytes() const {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  if (!stream) throw Error(Error::Kind::CannotOpen, "error during fwrite");
  std::string head(kCookie);
  head.push_back(exact_ ? 1 : 0);
  put_u32(head, static_cast<uint32_t>(longest_));
  for (const std::string* area : {&records_, &nodes_, &paths_, &values_}) {
    put_u32(head, static_cast<uint32_t>(area->size()));
    head += *area;
  }
  bool ok = std::fwrite(head.data(), 1, head.size(), stream) == head.size();
  ok = ok && WriteCompiledHash(table_, stream, node_value_text, kSectionType.data()) == 1;
  ok = std::fclose(stream) == 0 && ok;
  std::string out = ok ? std::string(buffer, size) : std::string();
  std::free(buffer);
  if (!ok) throw Error(Error::Kind::CannotOpen, "error during fwrite");
  return out;
}

void Builder::write(const std::string& file_name) const {
  std::string data = bytes();
  std::FILE* f = std::fopen(file_name.c_str(), "wb");
  if (!f) throw Error(Error::Kind::CannotOpen, "Can't write compiled file : " + file_name + "\n");
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) throw Error(Error::Kind::CannotOpen, "error during fwrite");
}

}  // namespace compiled_trie
