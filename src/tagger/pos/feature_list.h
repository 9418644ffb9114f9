// FeatureList: the context features of one tagging position, as the models
// are asked with them (a Vector of C strings).
//
// Each feature is written as prefix, name, "=", value, suffix ("1:X=the",
// "AC=12:1", "[b]").  The texts live in buffers of the list that are reused
// from one position to the next, so that building the features of a
// position allocates nothing once the buffers have grown.  The tagger
// appends the two history features for every history pair it tries and
// takes them off again with pop_back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tagger/lexicon/vector.h"

class FeatureList {
 public:
  FeatureList() = default;
  FeatureList(const FeatureList&) = delete;
  FeatureList& operator=(const FeatureList&) = delete;

  // Appends prefix + name + "=" + value + suffix.
  void add(std::string_view prefix, std::string_view name, std::string_view value, std::string_view suffix);
  // Appends the text as it is.
  void add_text(std::string_view text);
  // Removes the last feature (nothing when empty).
  void pop_back();
  void clear();

  int size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The i-th feature (0-based).
  std::string_view operator[](int i) const { return texts_[static_cast<size_t>(i)]; }
  const char* c_str(int i) const { return texts_[static_cast<size_t>(i)].c_str(); }

  // The features as the models take them; valid until the list changes.
  const Vector<char*>& vector() const;

 private:
  std::string& next_buffer();
  void publish_last();

  std::vector<std::string> texts_;  // the first count_ are in use
  int count_ = 0;
  mutable DVector<char*> view_;
  mutable bool view_stale_ = false;
};
