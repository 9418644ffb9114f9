// The options line: what is read, what is cut, and what is left for the
// document.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tagger/app/server/options_line.h"

namespace {

using server::read_options_line;
using Words = std::vector<std::string>;

struct Case {
  const char *name;
  std::string input;
  bool present;
  Words words;
  std::string rest;  // what the document reader sees next
};

std::string rest_of(std::FILE *f) {
  std::string s;
  for (int c; (c = std::getc(f)) != EOF;) s.push_back(static_cast<char>(c));
  return s;
}

TEST(OptionsLine, ReadsAndCuts) {
  const std::string long_value(300, 'x');
  std::string many;
  for (int i = 0; i < 60; ++i) many += " w" + std::to_string(i);
  Words fifty;
  for (int i = 0; i < 50; ++i) fifty.push_back("w" + std::to_string(i));
  const Case cases[] = {
      {"no line", "<doc/>", false, {}, "<doc/>"},
      {"blank after #", "# -tag -sent S\n<doc/>", true, {"-tag", "-sent", "S"}, "<doc/>"},
      {"tabs and CR", "# -q\t.*/DOC\r\n<d/>", true, {"-q", ".*/DOC"}, "<d/>"},
      // The second character is ignored whatever it is: "-tag" loses its "-".
      {"no blank", "#-tag -sent S\n<d/>", true, {"tag", "-sent", "S"}, "<d/>"},
      {"empty line", "# \n<d/>", true, {}, "<d/>"},
      {"only #", "#", true, {}, ""},
      // 256 characters after "#" at most: the ignored one and 255 more.
      {"too long", "# -u " + long_value + "\n<d/>", true,
       {"-u", std::string(255 - 3, 'x')}, std::string(300 - 252, 'x') + "\n<d/>"},
      {"too many words", "#" + many + "\n<d/>", true, fifty, "<d/>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.input;
    std::FILE *f = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(f, nullptr);
    server::OptionsLine line = read_options_line(f);
    EXPECT_EQ(line.present, c.present);
    EXPECT_EQ(line.words, c.words);
    EXPECT_EQ(rest_of(f), c.rest);
    std::fclose(f);
  }
}

TEST(OptionsLine, SplitKeepsAtMostFiftyWords) {
  EXPECT_EQ(server::split_options_line("  a\tb\r\nc  "), (Words{"a", "b", "c"}));
  EXPECT_TRUE(server::split_options_line(" \t\r\n").empty());
}

}  // namespace
