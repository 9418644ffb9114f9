// The canonical text of a feature set: its members in descending byte order,
// each followed by "_" (the features a, c and b give c_b_a_).  Lattice nodes
// of maximum-entropy models and configurations of direct models are keyed by
// this text, which is what lets a direct model be derived from a
// maximum-entropy model.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Byte-wise descending order: true when a sorts before b.  A name sorts
// after every longer name of which it is a prefix.
inline bool descending_bytes(const char* a, const char* b) { return std::strcmp(a, b) > 0; }

// Writes the names (already sorted) followed by "_" each into buffer, with a
// terminating NUL.  False, with buffer left empty, when the key does not fit
// into capacity bytes including the NUL.
bool write_canonical_key(const char* const* names, size_t count, char* buffer, size_t capacity);

// The same into a string (no size limit).
void append_canonical_key(const char* const* names, size_t count, std::string& out);

// True when no two different sets of the names have the same canonical
// text, that is when the texts name + "_" can be told apart in any
// concatenation (the Sardinas-Patterson test over the names, given in
// ascending byte order without repeats).  A name such as "X=a_1" next to
// "X=a" leaves the sets apart as long as no name begins "1" + "_" ... or is
// "1".  False also when the test would take more than max_suffixes steps.
bool canonical_keys_unambiguous(const std::vector<std::string_view>& ascending_names,
                                size_t max_suffixes = 100000);
