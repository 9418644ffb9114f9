// Checked parser and encoder of the compiled trie file (see trie_file.h).
//
// The parser works on the whole file in memory through a cursor that refuses
// to step past the end, so every count and offset is compared with the bytes
// that are really there before anything is allocated or indexed. The embedded
// node table is a compiled hash-table section whose offsets are absolute
// positions in the file.
#include "tagger/lexicon/trie_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "xmldoc/std/hash.h"

namespace compiled_trie {

namespace {

constexpr uint32_t kEmptyBucket = 0xFFFFFFFFu;
constexpr size_t kEntryBytes = 16;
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
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes_[pos_ + static_cast<size_t>(i)]);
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

struct SectionEntry {
  uint32_t next, ordinal, key_length, value;
};

// An entry of the node table carries a node unless its value is "N" (no value)
// or the number 0.
bool value_text_marks_node(std::string_view text) {
  if (text == "N") return false;
  if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c == '0'; })) return false;
  return true;
}

// Reads the node-table section: the keys of the entries that carry a node, in
// walk order (buckets in order, each chain in order). Keys are copied into
// key_area, which must not be touched afterwards.
std::vector<std::string_view> read_node_table(Cursor& in, std::vector<char>& key_area, int32_t& capacity) {
  uint32_t type_length = in.u32();
  if (type_length >= kMaxTypeName) {
    std::fputs("File  is not of compiled type\n", stderr);
    in.damaged("its node table is not a compiled hash table");
  }
  if (in.take(type_length) != kSectionType) {
    std::fputs("Compiled hash file not of right type\n", stderr);
    in.damaged("its node table is not of type TTRIE_DICR_STR");
  }
  uint32_t buckets = in.u32();
  if (buckets == 0 || buckets > static_cast<uint32_t>(INT32_MAX)) in.damaged("its node table has no buckets");
  capacity = static_cast<int32_t>(buckets);

  std::string_view value_section = in.take_until(in.u32(), "the value section end");
  std::vector<bool> text_marks_node;
  for (size_t start = 0; start < value_section.size();) {
    size_t end = value_section.find('\n', start);
    if (end == std::string_view::npos) break;  // bytes after the last line feed make no text
    text_marks_node.push_back(value_text_marks_node(value_section.substr(start, end - start)));
    start = end + 1;
  }

  std::string_view keys = in.take_until(in.u32(), "the key section end");
  key_area.assign(keys.begin(), keys.end());
  if (!key_area.empty() && key_area.back() != '\0') in.damaged("the last key of the node table is not terminated");

  if (buckets > in.left() / 4) throw truncated();
  std::vector<uint32_t> bucket_heads(buckets);
  for (uint32_t& head : bucket_heads) head = in.u32();

  uint32_t entry_bytes = in.u32();
  if (entry_bytes % kEntryBytes != 0) in.damaged("its node table's entry section is not made of whole entries");
  in.need(entry_bytes);
  size_t entry_count = entry_bytes / kEntryBytes;
  std::vector<SectionEntry> entries(entry_count);
  for (SectionEntry& e : entries) e = SectionEntry{in.u32(), in.u32(), in.u32(), in.u32()};

  // Link the chains and hand out the keys in order, exactly as a table read
  // back from the section would hold them.
  std::vector<std::string_view> node_keys;
  std::vector<bool> linked(entry_count, false);
  size_t key_pos = 0;
  for (uint32_t head : bucket_heads) {
    if (head == kEmptyBucket) continue;
    for (size_t i = head;; ++i) {
      if (i >= entry_count) in.damaged("a chain of its node table runs past the last entry");
      if (linked[i]) in.damaged("an entry of its node table belongs to two chains");
      linked[i] = true;
      if (key_pos >= key_area.size()) in.damaged("its node table has more entries than keys");
      std::string_view key(key_area.data() + key_pos);
      key_pos += key.size() + 1;
      if (entries[i].key_length != key.size()) in.damaged("a key length of its node table is wrong");
      uint32_t value = entries[i].value;
      bool marks_node;
      if (value >= text_marks_node.size()) {
        std::fprintf(stderr, "%d wrong tag class\n", static_cast<int>(value));
        marks_node = value != 0;  // the number itself stays as the value
      } else {
        marks_node = text_marks_node[value];
      }
      if (marks_node) node_keys.push_back(key);
      if (entries[i].next == 0) break;
    }
  }
  return node_keys;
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

  std::vector<std::string_view> keys = read_node_table(in, image.key_area, image.capacity);
  if (keys.size() != image.nodes.size()) {
    std::ostringstream why;
    why << "its node table has " << keys.size() << " nodes, its node area " << image.nodes.size();
    in.damaged(why.str());
  }
  for (size_t k = 0; k < keys.size(); ++k) image.nodes[k].key = keys[k];
  return image;
}

Image load(const std::string& file_name) {
  std::ifstream file(file_name, std::ios::binary);
  if (!file) throw Error(Error::Kind::CannotOpen, "Can't open compiled file : " + file_name + "\n");
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) throw truncated();
  return parse(bytes, file_name);
}

// ---------------------------------------------------------------------------
// Encoding

namespace {

void put_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void patch_u32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace

Builder::Builder(bool exact, int32_t longest, int32_t capacity)
    : exact_(exact), longest_(longest), capacity_(capacity > 0 ? capacity : 1) {}

void Builder::add_node(std::string_view key, int32_t number) {
  nodes_.push_back(PendingNode{std::string(key), number, records_.size(), records_.size()});
}

void Builder::add_record(int32_t length, std::optional<std::string_view> value, int32_t count,
                         std::optional<std::string_view> path) {
  if (nodes_.empty()) throw std::logic_error("compiled trie record before its node");
  records_.push_back(PendingRecord{length, count, value.has_value(), path.has_value()});
  if (value) values_.append(*value).push_back('\0');
  if (path) paths_.append(*path).push_back('\0');
  nodes_.back().end = records_.size();
}

std::string Builder::bytes() {
  // Nodes go bucket by bucket, in the order added within a bucket: the order a
  // table of this capacity gives when it is walked.
  std::vector<size_t> order(nodes_.size());
  std::vector<uint32_t> bucket(nodes_.size());
  for (size_t i = 0; i < nodes_.size(); ++i) {
    order[i] = i;
    bucket[i] = HashKeyValue(nodes_[i].key.data(), static_cast<int>(nodes_[i].key.size())) %
                static_cast<uint32_t>(capacity_);
  }
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bucket[a] < bucket[b]; });

  // Records of a node stay together; paths and values follow the record order.
  std::string record_area, node_area, path_area, value_area;
  std::vector<size_t> path_at(records_.size() + 1), value_at(records_.size() + 1);
  {
    size_t p = 0, v = 0;
    for (size_t r = 0; r < records_.size(); ++r) {
      path_at[r] = p;
      value_at[r] = v;
      if (records_[r].has_path) p += std::strlen(paths_.data() + p) + 1;
      if (records_[r].has_value) v += std::strlen(values_.data() + v) + 1;
    }
    path_at[records_.size()] = p;
    value_at[records_.size()] = v;
  }
  uint32_t written = 0;
  for (size_t i : order) {
    const PendingNode& n = nodes_[i];
    put_u32(node_area, static_cast<uint32_t>(n.number));
    put_u32(node_area, n.first == n.end ? 0 : written + 1);
    for (size_t r = n.first; r < n.end; ++r) {
      const PendingRecord& rec = records_[r];
      put_u32(record_area, static_cast<uint32_t>(rec.length));
      put_u32(record_area, rec.has_value ? 1 : 0);
      put_u32(record_area, static_cast<uint32_t>(rec.count));
      put_u32(record_area, rec.has_path ? 1 : 0);
      put_u32(record_area, r + 1 < n.end ? 1 : 0);
      if (rec.has_path) path_area.append(paths_, path_at[r], path_at[r + 1] - path_at[r]);
      if (rec.has_value) value_area.append(values_, value_at[r], value_at[r + 1] - value_at[r]);
      ++written;
    }
  }

  std::string out(kCookie);
  out.push_back(exact_ ? 1 : 0);
  put_u32(out, static_cast<uint32_t>(longest_));
  for (const std::string* area : {&record_area, &node_area, &path_area, &value_area}) {
    put_u32(out, static_cast<uint32_t>(area->size()));
    out += *area;
  }

  // The node table section. Every node entry has the same value text, so the
  // value section holds one line.
  put_u32(out, static_cast<uint32_t>(kSectionType.size()));
  out += kSectionType;
  put_u32(out, static_cast<uint32_t>(capacity_));
  size_t value_end_at = out.size();
  put_u32(out, 0);
  if (!nodes_.empty()) out += "1\n";
  patch_u32(out, value_end_at, static_cast<uint32_t>(out.size()));
  size_t key_end_at = out.size();
  put_u32(out, 0);
  for (size_t i : order) out.append(nodes_[i].key).push_back('\0');
  patch_u32(out, key_end_at, static_cast<uint32_t>(out.size()));

  std::vector<uint32_t> heads(static_cast<size_t>(capacity_), kEmptyBucket);
  for (size_t k = order.size(); k-- > 0;) heads[bucket[order[k]]] = static_cast<uint32_t>(k);
  for (uint32_t h : heads) put_u32(out, h);
  put_u32(out, static_cast<uint32_t>(order.size() * kEntryBytes));
  for (size_t k = 0; k < order.size(); ++k) {
    bool more = k + 1 < order.size() && bucket[order[k + 1]] == bucket[order[k]];
    put_u32(out, more ? 1 : 0);
    put_u32(out, static_cast<uint32_t>(k));
    put_u32(out, static_cast<uint32_t>(nodes_[order[k]].key.size()));
    put_u32(out, 0);
  }
  return out;
}

void Builder::write(const std::string& file_name) {
  std::string data = bytes();
  std::FILE* f = std::fopen(file_name.c_str(), "wb");
  if (!f) throw Error(Error::Kind::CannotOpen, "Can't write compiled file : " + file_name + "\n");
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) throw Error(Error::Kind::CannotOpen, "error during fwrite");
}

}  // namespace compiled_trie
