// Reading training events (see me_events.h).
#include "tagger/train/me_events.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "tagger/models/training_event.h"

namespace {

// A name the model text form can hold: not empty, no white space, no
// control character.
bool writable_name(const std::string& name) {
  if (name.empty()) return false;
  // The bytes are compared as unsigned, so the bytes of UTF-8 letters, 128 and up, pass; as signed
  // chars they could be negative and fail as control characters.
  for (unsigned char c : name) {
    if (c <= ' ' || c == 127) return false;
  }
  return true;
}

}  // namespace

int NameTable::intern(const std::string& name) {
  // The number offered is used only if the name is new: the third distinct name gets 2, which is
  // also its index in names_. The two containers must grow together.
  auto [it, added] = ids_.emplace(name, static_cast<int>(names_.size()));
  if (added) names_.push_back(name);
  return it->second;
}

int NameTable::find(const std::string& name) const {
  auto it = ids_.find(name);
  return it == ids_.end() ? -1 : it->second;
}

EventSet read_events(const std::string& path, NameTable& tags, NameTable& features,
                     const std::function<bool(const std::string&)>& keep, bool add_features) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("can't open event file " + path);
  EventSet set;
  std::string line, tag;
  std::vector<std::string> names;
  std::vector<int> ids;
  long number = 0;
  std::unordered_map<std::string, bool> kept;  // the filter's answer per feature name
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    if (!parse_training_event(line, tag, names)) {
      throw std::runtime_error(path + ":" + std::to_string(number) + ": not a training event");
    }
    ids.clear();
    for (const std::string& f : names) {
      auto k = kept.find(f);
      if (k == kept.end()) {
        // The order matters: keep() is asked only about names that can be written and are not the
        // prior feature, and once per distinct name.
        const bool ok = writable_name(f) && f != kPriorFeature && keep(f);
        k = kept.emplace(f, ok).first;
      }
      if (!k->second) continue;
      const int id = add_features ? features.intern(f) : features.find(f);
      // Without add_features an unknown feature is -1 and is dropped.
      if (id >= 0) ids.push_back(id);
    }
    if (!writable_name(tag)) {
      throw std::runtime_error(path + ":" + std::to_string(number) + ": a tag that is empty or holds white space");
    }
    // Numbers 7, 3, 7 become 3, 7. The trainer's binary search and its counts per event rely on
    // this.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // An event left without features is still stored, with an empty range, and its tag is added
    // even when add_features is false.
    set.tag.push_back(tags.intern(tag));
    set.begin.push_back(static_cast<uint32_t>(set.ids.size()));
    set.ids.insert(set.ids.end(), ids.begin(), ids.end());
  }
  if (in.bad()) throw std::runtime_error("can't read event file " + path);
  // The closing entry gives the last event an end, so begin holds one entry more than there are
  // events.
  set.begin.push_back(static_cast<uint32_t>(set.ids.size()));
  return set;
}
