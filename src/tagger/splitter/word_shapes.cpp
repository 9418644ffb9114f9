// WordShapes: byte-loop forms of the four word-shape expressions, and the
// compiled expressions themselves.
#include "tagger/splitter/word_shapes.h"

#include <cstring>

#include "xmldoc/std/regexp.h"

namespace {

// The order must follow WordShapes::Shape, whose values index both this table and compiled_;
// moving an entry on one side alone would pair a shape with another shape's expression.
constexpr const char* kExpressions[WordShapes::kCount] = {
    "^([A-z]([.][A-z])+[.]?)$",
    "^[^AaOoUuEeIiYy]+$",
    "^[A-Z][bcdfghjklmnpqrstvwxyz]+$",
    "^[A-Z]*[a-z]+$",
};

}  // namespace

WordShapes::WordShapes() {
  for (int k = 0; k < kCount; ++k) compiled_[k] = kxregcomp(kExpressions[k]);
}

WordShapes::~WordShapes() {
  for (regexp* r : compiled_)
    if (r) kxregfree(r);
}

const char* WordShapes::expression(Shape shape) { return kExpressions[shape]; }

// A null text or an expression without a compiled form gives false, the same answer as no match.
bool WordShapes::matches_compiled(Shape shape, const char* text) const {
  return compiled_[shape] && text && kxregexec(compiled_[shape], text) == 1;
}
