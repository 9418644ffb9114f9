// FeatureList: reusable feature texts with their C-string view (see
// feature_list.h).
#include "tagger/pos/feature_list.h"

std::string& FeatureList::next_buffer() {
  if (static_cast<size_t>(count_) == texts_.size()) {
    // Growing the string vector moves the texts (short ones with their
    // characters), so every pointer of the view has to be taken again.
    texts_.emplace_back();
    view_stale_ = true;
  }
  std::string& s = texts_[static_cast<size_t>(count_++)];
  s.clear();
  return s;
}

void FeatureList::publish_last() {
  if (!view_stale_) view_.insert(count_ - 1, const_cast<char*>(texts_[static_cast<size_t>(count_ - 1)].c_str()));
}

void FeatureList::add(std::string_view prefix, std::string_view name, std::string_view value,
                      std::string_view suffix) {
  std::string& s = next_buffer();
  s.reserve(prefix.size() + name.size() + 1 + value.size() + suffix.size());
  s.append(prefix).append(name).append(1, '=').append(value).append(suffix);
  publish_last();
}

void FeatureList::add_text(std::string_view text) {
  next_buffer().assign(text);
  publish_last();
}

void FeatureList::pop_back() {
  if (count_ == 0) return;
  --count_;
  if (!view_stale_) view_.remove(-1);
}

void FeatureList::clear() {
  count_ = 0;
  view_.clear();
  view_stale_ = false;
}

const Vector<char*>& FeatureList::vector() const {
  if (view_stale_) {
    view_.clear();
    for (int i = 0; i < count_; ++i) view_.insert(i, const_cast<char*>(texts_[static_cast<size_t>(i)].c_str()));
    view_stale_ = false;
  }
  return view_;
}
