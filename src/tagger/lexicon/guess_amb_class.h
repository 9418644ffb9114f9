// GuessAmbClass: the common face of every unknown-word guesser.
//
// A guesser answers, for a word the lexicon does not know, an ambiguity class
// number, or -1 when it has no answer. Its name comes from the configuration
// and is what guessing strategies refer to it by.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class GuessAmbClass {
 public:
  virtual ~GuessAmbClass() = default;
  // The class guessed for word, or -1.
  virtual int32_t guess(std::string_view word) const = 0;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};
