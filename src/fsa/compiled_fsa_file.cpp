// Compiled automaton file of a rule-set tokenizer: the reader and the writer
// side by side.
//
// The first line is "COMPILED_FSA " followed by the category names (token
// code order, each followed by a blank); the automaton text follows from the
// second line on, closed by the line "END <number of L lines>" (see
// fsa_file.h).  Names are separated by white space, so the writer refuses
// names that hold any, rather than write a file that reads back with its
// categories shifted.
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "fsa/fsa.h"
#include "fsa/fsa_file.h"

namespace {

constexpr std::string_view kNameDelimiters = " \n\r\t";

// Splits the text at runs of delimiters into at most `limit` words.
std::vector<std::string> SplitNames(std::string_view text, std::size_t limit) {
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (names.size() < limit) {
    pos = text.find_first_not_of(kNameDelimiters, pos);
    if (pos == std::string_view::npos) break;
    std::size_t end = text.find_first_of(kNameDelimiters, pos);
    if (end == std::string_view::npos) end = text.size();
    names.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
  return names;
}

}  // namespace

CompiledFSA ReadCompiledFSA(std::istream& in) {
  // Test the cookie first, so that a foreign file is not read any further.
  const std::string_view cookie = kCompiledFsaCookie;
  std::string start(cookie.size(), '\0');
  if (!in.read(start.data(), static_cast<std::streamsize>(start.size())) || start != cookie)
    throw kNotCompiledFsa;
  std::string names;
  std::getline(in, names);
  CompiledFSA result;
  result.names = SplitNames(names, kMaxCategories);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  result.fsa = ReadCompiledAutomaton(text);
  return result;
}

CompiledFSA ReadCompiledFSA(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw kNotCompiledFsa;
  return ReadCompiledFSA(in);
}

bool WriteCompiledFSA(std::ostream& out, const FSA& fsa, std::span<const std::string> names) {
  std::string header = kCompiledFsaCookie;
  int written = 0;
  for (const std::string& name : names) {
    if (name.empty()) break;
    if (name.find_first_of(kNameDelimiters) != std::string::npos) return false;
    if (++written > kMaxCategories) return false;
    header += name;
    header += ' ';
  }
  header += '\n';
  std::ostringstream automaton;
  fsa.write(automaton);
  const std::string text = automaton.str();
  std::size_t runs = 0;
  for (std::size_t at = text.find("\nL "); at != std::string::npos; at = text.find("\nL ", at + 1)) ++runs;
  out << header << text << "END " << runs << '\n';
  return static_cast<bool>(out);
}

bool WriteCompiledFSA(const std::string& path, const FSA& fsa, std::span<const std::string> names) {
  // Check the names before the file is created or truncated.
  std::ostringstream text;
  if (!WriteCompiledFSA(text, fsa, names)) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const std::string bytes = text.str();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}
