#include "core/text/graphemes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmar {
namespace {

struct Cut {
  std::string text;
  std::size_t count;
  std::string expected;
};

TEST(Graphemes, CutsOnlyBetweenUserPerceivedCharacters) {
  const std::vector<Cut> cases = {
      {"abc", 2, "ab"},
      {"abc", 3, "abc"},
      {"abc", 10, "abc"},
      {"", 1, ""},
      {"abc", 0, ""},
      {"🇯🇵🇫🇷x", 1, "🇯🇵"},                      // a flag is one character
      {"e\u0301\u0323x", 1, "e\u0301\u0323"},  // combining marks stay with the letter
      {"👨‍👩‍👧‍👦!", 1, "👨‍👩‍👧‍👦"},  // a joined family
      {"👍🏽👍", 1, "👍🏽"},                                 // a skin-tone modifier
      {"\r\nx", 1, "\r\n"},                                            // CR LF counts once
      {"\u1100\u1161\u11A8가", 1, "\u1100\u1161\u11A8"},               // Hangul syllable from jamo
      {"ﻻعربي", 3, "ﻻعر"},
  };
  for (const auto& row : cases)
    EXPECT_EQ(firstCharacters(row.text, row.count), row.expected) << row.text;
}

TEST(Graphemes, BlankMeansOnlyWhiteSpaceAndLineBreaks) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true},       {" \t\r\n\v\f", true}, {"\u00A0\u2003\u3000\u2028\u2029\u0085", true},
      {"  x  ", false}, {"\u200B", false},  // zero-width space is not white space
      {"\xff", false},                      // not UTF-8: there is something there
  };
  for (const auto& [text, blank] : cases) EXPECT_EQ(isBlank(text), blank) << text;
}

TEST(Graphemes, Utf8Validity) {
  EXPECT_TRUE(isValidUTF8("plain é 🇯🇵"));
  EXPECT_FALSE(isValidUTF8("\xc3"));          // cut short
  EXPECT_FALSE(isValidUTF8("\xc0\xaf"));      // overlong
  EXPECT_FALSE(isValidUTF8("\xed\xa0\x80"));  // surrogate
}

}  // namespace
}  // namespace quillmar
