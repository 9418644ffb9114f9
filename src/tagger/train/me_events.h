// Training events for the maximum-entropy trainer: the learn-mode event file
// read into interned feature and tag numbers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// Names numbered in order of first use.
class NameTable {
 public:
  int intern(const std::string& name);
  int find(const std::string& name) const;
  const std::string& name(int id) const { return names_[static_cast<size_t>(id)]; }
  int size() const { return static_cast<int>(names_.size()); }

 private:
  std::unordered_map<std::string, int> ids_;
  std::vector<std::string> names_;
};

// Events as flat lists of feature numbers (each feature once per event).
struct EventSet {
  std::vector<int> tag;          // per event: the tag's number in the tag table
  std::vector<uint32_t> begin;   // per event: its features are ids[begin[e] .. begin[e + 1])
  std::vector<int> ids;
  int size() const { return static_cast<int>(tag.size()); }
};

// The feature of the prior node a written observation model holds; no event
// has it.
inline constexpr const char* kPriorFeature = "[prior]";

// Reads an event file; features for which keep(name) is false are left out,
// and so are empty features, features holding white space or control
// characters (the model text form cannot hold them) and kPriorFeature.  New
// tags and features are added to the tables.  Throws a message for a file
// that cannot be read, a line that is not an event, or a tag that is empty
// or holds white space or control characters.
EventSet read_events(const std::string& path, NameTable& tags, NameTable& features,
                     const std::function<bool(const std::string&)>& keep, bool add_features = true);
