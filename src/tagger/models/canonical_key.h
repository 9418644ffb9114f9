// The canonical text of a feature set: its members in descending byte order,
// each followed by "_" (the features a, c and b give c_b_a_).  Lattice nodes
// of maximum-entropy models and configurations of direct models are keyed by
// this text, which is what lets a direct model be derived from a
// maximum-entropy model.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

// Byte-wise descending order: true when a sorts before b.  A name sorts
// after every longer name of which it is a prefix.
inline bool descending_bytes(const char* a, const char* b) { return std::strcmp(a, b) > 0; }

// Writes the names (already sorted) followed by "_" each into buffer, with a
// terminating NUL.  False, with buffer left empty, when the key does not fit
// into capacity bytes including the NUL.
bool write_canonical_key(const char* const* names, size_t count, char* buffer, size_t capacity);

// The same into a string (no size limit).
void append_canonical_key(const char* const* names, size_t count, std::string& out);
