// Files of automata: the automaton text format and the compiled automaton
// file of a rule-set tokenizer.
//
// Automaton text (FSA::write, FSA::FSA(std::istream&)), whitespace-separated
// decimal words, written as lines:
//   FSA <n>                    number of states
//   N <id> <polarity>          for every state, in order, followed by
//   L <id> <target> <lo>[,<hi>]   one line per run of bytes lo..hi with the
//                              same target, ascending; bytes without a
//                              transition are not written
//   B <c0> ... <c31>           only when the automaton has give-back counts
// The reader skips words it does not know; anchors are not stored.
//
// Compiled automaton file: the line "COMPILED_FSA " followed by the category
// names in token-code order, each followed by a blank, then the automaton
// text, then the closing line "END <t>", t being the number of L lines.
// The closing line is what lets the reader tell a whole file from one cut
// short at a line boundary (the text has no other end mark); a reader that
// skips unknown words, as the automaton text reader does, skips it.  The
// compiled file's automaton is read strictly: "FSA n" first, the N lines of
// all n states in order, each followed by its own L lines in ascending byte
// order, the optional B line, the END line with the right count ending in a
// line feed, and nothing after it.
//
// Readers throw `const char*` messages (the constants below) on bad input.
#ifndef QX_FSA_FSA_FILE_H
#define QX_FSA_FSA_FILE_H

#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fsa/fsa.h"

// Automaton text errors.
inline constexpr const char* kFsaTextNoHeader =
    "Malformed automaton text: it must begin with FSA and the number of states";
inline constexpr const char* kFsaTextTruncated = "Malformed automaton text: it ends in the middle of a line";
inline constexpr const char* kFsaTextBadNumber = "Malformed automaton text: a number was expected";
inline constexpr const char* kFsaTextBadStateCount =
    "Malformed automaton text: the number of states is larger than the text can describe";
inline constexpr const char* kFsaTextBadState = "Malformed automaton text: state number out of range";
inline constexpr const char* kFsaTextBadRange = "Malformed automaton text: byte range out of order or beyond 255";
inline constexpr const char* kFsaTextBadPolarity = "Malformed automaton text: polarity is not a 32-bit word";
inline constexpr const char* kFsaTextBadBackup = "Malformed automaton text: give-back count out of range";
// Compiled automaton file errors of the strict reading.
inline constexpr const char* kFsaTextNoEnd =
    "Malformed automaton text: the END line is missing (the file is cut short)";
inline constexpr const char* kFsaTextBadLine =
    "Malformed automaton text: a line is not as the writer writes it (a wrong word or number of words)";
inline constexpr const char* kFsaTextOutOfOrder =
    "Malformed automaton text: states or transitions out of order";
inline constexpr const char* kFsaTextMissingStates = "Malformed automaton text: fewer states than declared";
inline constexpr const char* kFsaTextBadEnd =
    "Malformed automaton text: the END line does not match the transitions read";
inline constexpr const char* kFsaTextAfterEnd = "Malformed automaton text: text follows the END line";

// Compiled automaton file.
inline constexpr const char* kCompiledFsaCookie = "COMPILED_FSA ";
inline constexpr const char* kNotCompiledFsa = "This is not compiled FSA file\n";
// Token codes, hence category names, of one automaton.
inline constexpr int kMaxCategories = 32;

struct CompiledFSA {
  FSAPtr fsa;
  // names[k] is the category of token code k; codes past the end have none.
  std::vector<std::string> names;
};

// Reads a compiled automaton file.  Throws kNotCompiledFsa when the file
// cannot be read or its first line does not begin with "COMPILED_FSA ", one
// of the automaton text messages when the automaton is malformed or cut
// short, and kFsaTooLarge when it has more states than the state limit.
// The automaton read is not anchored.
CompiledFSA ReadCompiledFSA(const std::string& path);
CompiledFSA ReadCompiledFSA(std::istream& in);

// Writes a compiled automaton file (replacing an existing one): the names up
// to the first empty one (names[k] is the category of code k; a vector or
// an array of 32 names), then the automaton text and the END line.  Returns false, writing
// nothing, when a name holds a blank, tab, line feed or carriage return
// (it could not be read back) or when there are more than 32; false too when
// the file cannot be created or written.
bool WriteCompiledFSA(const std::string& path, const FSA& fsa, std::span<const std::string> names);
bool WriteCompiledFSA(std::ostream& out, const FSA& fsa, std::span<const std::string> names);

// The automaton part of a compiled file (from "FSA" to the END line), read
// strictly as described above; throws the messages above.
FSAPtr ReadCompiledAutomaton(std::string_view text);

#endif  // QX_FSA_FSA_FILE_H
