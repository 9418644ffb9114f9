// The text form of a maximum-entropy model: reader and writer.
//
// The file is a record file (record_reader.h).  The reader makes two passes:
// the header pass reads records until both "KEYS=" and "Z=" have been seen
// (a "DefVal=" among these records sets the default weight), then the
// lattice pass reads the file again from the start and takes every record
// with a "Node" name as the next node, numbered from 0:
//
//   Node  3  D= "  0  1 " A= " 5 " F= " a  b " x= 7 L= " 0.5  1.25 "
//
// "KEYS=" (at least one key, none twice), "Z=" and at least one node are
// required, so that a file of another kind is not taken for an empty model.
// Weights, normalisers and the default weight must be finite numbers.
// "L=" (at least one weight per key, 0 meaning the default weight) and "F="
// are required; "x=" is the context count; "D=" lists earlier nodes that are
// subsets of this one, and the reader closes it under subsets of subsets.
// "A=" is written but not read: A lists are rebuilt from the D lists.  When
// no node carries "D=", every node is linked to all its subsets after
// reading.
//
// A broken node record ends the process with status 1 after its message
// (load_text); models are built when a program sets up its components,
// before it writes any output.  read_text reports the fault instead and
// leaves the model empty.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tagger/models/me_model.h"
#include "tagger/models/record_reader.h"

namespace {

// A fault that makes the text model unusable, with its message.
struct TextModelFault {
  std::string message;
};

[[noreturn]] void fail_node(const char* message, int number) {
  throw TextModelFault{message + std::to_string(number) + "\n"};
}

[[noreturn]] void fail(const std::string& message) { throw TextModelFault{message}; }

// The whole word as a finite number that fits a float.
bool finite_number(const std::string& word, float* value) {
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0') return false;
  float f = static_cast<float>(v);
  if (!std::isfinite(v) || !std::isfinite(f)) return false;
  *value = f;
  return true;
}

enum class Weights { ok, too_few, not_finite };

// Reads key_count weights (further words are ignored); a weight that is not
// a number ends the list, one that is not finite is refused.
Weights parse_weights(const char* text, int key_count, float* weights) {
  std::vector<std::string> words = record_words(text);
  for (int k = 0; k < key_count; ++k) {
    if (static_cast<size_t>(k) >= words.size()) return Weights::too_few;
    const std::string& w = words[static_cast<size_t>(k)];
    char* end = nullptr;
    std::strtod(w.c_str(), &end);
    if (end == w.c_str() || *end != '\0') return Weights::too_few;
    float v = 0;
    if (!finite_number(w, &v)) return Weights::not_finite;
    weights[k] = v == 0.0f ? MEmodel::default_weight : v;
  }
  return Weights::ok;
}

}  // namespace

void MEmodel::load_text(const char* file) {
  std::string fault;
  if (read_text(file, &fault)) return;
  std::fputs(fault.c_str(), stderr);
  std::fflush(stderr);
  std::exit(1);
}

bool MEmodel::read_text(const char* file, std::string* fault) {
  default_weight = 0;
  FILE* in = file ? std::fopen(file, "r") : nullptr;
  if (!in) {
    std::fprintf(stderr, "Can't open %s\n", file ? file : "");
    return true;
  }
  try {
    read_text_records(in, file);
  } catch (const TextModelFault& f) {
    std::fclose(in);
    reset();
    if (fault) *fault = f.message;
    return false;
  }
  std::fclose(in);
  compact_tables();
  finish_loading();
  if (!links_known_) {  // no node carried D=
    std::fputs("Laticising ...", stderr);
    link_all();
    std::fputs("Done\n", stderr);
  }
  std::fputs("Done\n", stderr);
  return true;
}

void MEmodel::read_text_records(FILE* in, const char* file) {
  std::fprintf(stderr, "Reading info %s ...", file);
  HIVector names(64);
  IVector values;

  // Header pass.
  bool have_keys = false, have_z = false;
  std::vector<std::string> z_words;
  while (!(have_keys && have_z)) {
    names.clear();
    values.clear();
    if (!ReadResourceRecord(in, names, values)) break;
    if (const char* v = record_value(names, values, "KEYS=")) {
      have_keys = true;
      keys_.clear();
      for (const std::string& k : record_words(v)) {
        if (keys_.contains(k.c_str())) fail("MEmodel: key " + k + " is listed twice in " + file + "\n");
        keys_.add(k.c_str());
      }
    }
    if (const char* v = record_value(names, values, "Z=")) {
      have_z = true;
      z_words = record_words(v);
    }
    if (const char* v = record_value(names, values, "DefVal=")) {
      const std::vector<std::string> words = record_words(v);
      if (words.size() != 1 || !finite_number(words[0], &default_weight))
        fail(std::string("MEmodel: DefVal= is not a finite number in ") + file + "\n");
    }
  }
  if (std::ferror(in)) fail(std::string("MEmodel: can't read ") + file + "\n");
  if (!have_keys) fail(std::string("MEmodel: no KEYS= record in ") + file + "\n");
  if (!have_z) fail(std::string("MEmodel: no Z= record in ") + file + "\n");
  key_count_ = keys_.size();
  if (key_count_ == 0) fail(std::string("MEmodel: KEYS= lists no key in ") + file + "\n");
  if (z_words.size() < static_cast<size_t>(key_count_)) {
    throw TextModelFault{std::string("MEmodel: Z= holds fewer values than keys in ") + file + "\n"};
  }
  z_.assign(static_cast<size_t>(key_count_), 0.0f);
  for (int k = 0; k < key_count_; ++k) {
    const std::string& word = z_words[static_cast<size_t>(k)];
    if (!finite_number(word, &z_[static_cast<size_t>(k)]))
      fail("MEmodel: Z= value " + word + " is not a finite number in " + file + "\n");
  }
  clear();

  // Lattice pass.
  std::rewind(in);
  bool any_links = false;
  std::vector<MEnode*> by_number;
  std::vector<int> mark;
  std::vector<MEnode*> closure;
  for (;;) {
    names.clear();
    values.clear();
    if (!ReadResourceRecord(in, names, values)) break;
    if (names.find(record_name_) < 0) continue;
    const int number = static_cast<int>(by_number.size());
    auto node = std::make_unique<MEnode>(number, feature_table(), key_count_);

    const char* weights = record_value(names, values, "L=");
    node->own_weights = std::make_unique<float[]>(static_cast<size_t>(key_count_) + 1);
    node->weights = node->own_weights.get();
    const Weights read = weights ? parse_weights(weights, key_count_, node->weights) : Weights::too_few;
    if (read == Weights::too_few) fail_node("MEmodel: Can't initialize ", number);
    if (read == Weights::not_finite) fail_node("MEmodel: a weight that is not a finite number in node ", number);

    if (const char* x = record_value(names, values, "x=")) {
      char* end = nullptr;
      errno = 0;
      long count = std::strtol(x, &end, 10);
      while (*end == ' ' || *end == '\t') ++end;
      if (end == x || *end != '\0' || errno == ERANGE || count < INT32_MIN || count > INT32_MAX)
        fail_node("MEmodel: x= is not a count in node ", number);
      node->x = static_cast<int32_t>(count);
    }

    const char* features = record_value(names, values, "F=");
    if (!features) fail_node("MEmodel: No features  for ", number);
    for (const std::string& f : record_words(features)) node->add(intern_feature(f.c_str()));
    if (node->empty()) fail_node("MEmodel: No features  for ", number);
    node->normalise_features();

    if (const char* d = record_value(names, values, "D=")) {
      any_links = true;
      mark.resize(by_number.size(), -1);
      closure.clear();
      auto take = [&](MEnode* s) {
        if (mark[static_cast<size_t>(s->index)] == number) return;
        mark[static_cast<size_t>(s->index)] = number;
        closure.push_back(s);
      };
      for (const std::string& word : record_words(d)) {
        char* end = nullptr;
        errno = 0;
        long j = std::strtol(word.c_str(), &end, 10);
        if (*end != '\0' || errno == ERANGE || j < 0 || j >= number) {
          if (*end == '\0' && errno != ERANGE) {
            std::fprintf(stderr, "Node: wrong descendant index %ld\n", j);
          } else {
            std::fprintf(stderr, "Node: wrong descendant index %s\n", word.c_str());
          }
          continue;
        }
        MEnode* s = by_number[static_cast<size_t>(j)];
        take(s);
        for (Node* sd : s->d_list) take(static_cast<MEnode*>(sd));
      }
      sort_by_index(closure);
      for (MEnode* s : closure) {
        node->d_list.add(s);
        s->a_list.add(node.get());
      }
    }
    by_number.push_back(add_node(std::move(node)));
  }
  if (std::ferror(in)) fail(std::string("MEmodel: can't read ") + file + "\n");
  if (by_number.empty()) fail(std::string("MEmodel: no Node record in ") + file + "\n");
  links_known_ = any_links;
}

namespace {

// The text form cannot carry a name with a separator in it.
bool writable_name(const char* s) { return *s && !std::strpbrk(s, " \t\n\r"); }

// A name inside a quoted value: a backslash before "\", the quote and "#".
void put_name(std::string& out, const char* s) {
  for (; *s; ++s) {
    if (*s == '\\' || *s == '"' || *s == '#') out += '\\';
    out += *s;
  }
}

void put_number(std::string& out, double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.9g", v);
  out += buffer;
}

// The items of a quoted list, each between blanks; one blank for no items.
template <class Put>
void put_items(std::string& out, int count, Put&& put) {
  for (int i = 0; i < count; ++i) {
    out += ' ';
    put(i);
    out += ' ';
  }
  if (count == 0) out += ' ';
}

}  // namespace

bool MEmodel::write_text(FILE* out) {
  for (int k = 0; k < key_count_; ++k) {
    if (!writable_name(keys_.text(k))) {
      std::fprintf(stderr, "MEmodel: key \"%s\" cannot be written in the text form\n", keys_.text(k));
      return false;
    }
  }
  for (HashList* e = NextHashEntry(feature_table(), nullptr); e; e = NextHashEntry(feature_table(), e)) {
    if (!writable_name(e->word)) {
      std::fprintf(stderr, "MEmodel: feature \"%s\" cannot be written in the text form\n", e->word);
      return false;
    }
  }

  // Nodes are written in index order and numbered by their place, which is
  // how the reader numbers them.
  std::vector<MEnode*> order;
  for (auto& n : nodes_) order.push_back(n.get());
  sort_by_index(order);
  std::vector<std::pair<const Node*, int>> numbers;
  numbers.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i) numbers.emplace_back(order[i], static_cast<int>(i));
  std::sort(numbers.begin(), numbers.end());
  auto number_of = [&](const Node* n) {
    auto it = std::lower_bound(numbers.begin(), numbers.end(), std::make_pair(n, -1));
    return it != numbers.end() && it->first == n ? it->second : -1;
  };

  std::string line = "KEYS= \"";
  put_items(line, key_count_, [&](int k) { put_name(line, keys_.text(k)); });
  line += "\"\nZ= \"";
  put_items(line, key_count_, [&](int k) { put_number(line, z_[static_cast<size_t>(k)]); });
  line += "\"\n";
  if (std::fputs(line.c_str(), out) == EOF) return false;

  auto put_links = [&](std::string& s, const DVector<Node*>& list) {
    bool any = false;
    for (const Node* n : list) {
      int number = number_of(n);
      if (number < 0) continue;
      s += ' ';
      s += std::to_string(number);
      s += ' ';
      any = true;
    }
    return any;
  };
  for (size_t i = 0; i < order.size(); ++i) {
    MEnode* n = order[i];
    line = "Node  " + std::to_string(i) + "  D= \" ";
    put_links(line, n->d_list);
    line += "\" A= \"";
    if (!put_links(line, n->a_list)) line += ' ';
    line += "\" F= \"";
    put_items(line, n->size(), [&](int i) { put_name(line, (*n)[i]); });
    line += "\" x= " + std::to_string(n->x) + " L= \"";
    put_items(line, key_count_, [&](int k) { put_number(line, n->weights[k]); });
    line += "\"\n";
    if (std::fputs(line.c_str(), out) == EOF) return false;
  }
  return std::fflush(out) == 0;
}
