// Byte classes: bytes that every state of an automaton treats alike.
//
// The constructions and the minimiser work per class instead of per byte: a
// rule set over letters, digits and a few punctuation marks has a few dozen
// classes, not 256.  Classes of two automata are combined by pairing.
#ifndef QX_FSA_BYTE_CLASSES_H
#define QX_FSA_BYTE_CLASSES_H

#include <array>
#include <cstdint>
#include <vector>

#include "fsa/fsa.h"

struct ByteClasses {
  std::array<uint16_t, ntrans> cls{};         // class of each byte
  std::vector<std::vector<uint8_t>> members;  // bytes of each class, ascending

  int count() const { return static_cast<int>(members.size()); }
  // One byte of class k.
  unsigned char rep(int k) const { return members[static_cast<size_t>(k)].front(); }
};

// Bytes b and c share a class when target(s, b) == target(s, c) for every s.
ByteClasses ComputeByteClasses(const FSA& a);
// The same, cached in the automaton until it changes.
ByteClasses ClassesOf(const FSA& a);
// Stores classes known to be valid for a (each class's bytes have the same
// target in every state; they may be finer than necessary).
void RememberClasses(const FSA& a, const ByteClasses& classes);
// Compactify with classes valid for a.
FSAPtr CompactifyOver(const FSA& a, const ByteClasses& classes);
// Bytes share a class when they share one in both x and y.
ByteClasses CombineByteClasses(const ByteClasses& x, const ByteClasses& y);

#endif  // QX_FSA_BYTE_CLASSES_H
