// The record reader: one line of a record file (models' job and text files)
// per call, as key and value pairs; and the look-up of a record's values.
//
// A line holds key, value, key, value, ...  Tokens are separated by blanks
// (a tab does not end an unquoted token); a token may be enclosed in double
// or single quotes and then holds blanks and tabs; a backslash makes the next
// character literal; a backslash at the end of the line continues the token
// on the next line (after that line's leading blanks and tabs).  The first
// "#" of a line starts a comment unless a backslash stands right before it,
// in which case nothing of the line is cut.  Lines are read in pieces of at
// most 19999 characters and a token holds at most 19999 characters.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tagger/lexicon/vector.h"

// The longest piece of a line, and the longest token, in characters.
inline constexpr int kRecordPieceLimit = 19999;

// Reads the next line (with its continuation lines) and appends each complete
// pair, the key to keys and the value to values, in the order of the line.
// A pair whose key keys refuses (a duplicate) is skipped whole, so that the
// two tables stay in step.  A lone key, an empty token, a quoted token not
// closed on its line and everything after them on the line are dropped; a
// token that is too long prints "Resource: Line is too long\n" and is dropped
// with the rest of its line.  Returns 1 when a line was read (also one
// without pairs), 0 when the stream holds no more lines.
int ReadResourceRecord(FILE* in, HIVector& keys, IVector& values);

// The value of the first pair of a record with this key, or null.
const char* record_value(const HIVector& keys, const IVector& values, const char* key);

// The words of a value that lists several ("KEYS= \" NN VB \""): the runs of
// characters other than blanks, tabs and line feeds.
std::vector<std::string> record_words(const char* text);
