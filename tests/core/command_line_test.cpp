/*
 * Checks how the program's arguments are sorted into switches, board files and a self-test result
 * path. A table of cases goes through parseCommandLine one by one, and each field of the result is
 * compared with its row. Two further tests cover the program path and the help text.
 */
#include "core/app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quillmar {
namespace {

// Rows are filled by position, so the order of the fields matters: the four flags in a row are
// help, version, selfTest and show. The later fields have defaults, so most rows can stop after
// the files.
struct Case {
  std::vector<std::string> arguments;  // after the program path
  bool help, version, selfTest, show;
  std::vector<std::string> files;
  bool toggle = false, next = false;
  std::optional<std::string> selfTestResult = std::nullopt;
};

TEST(CommandLine, ReadsSwitchesAndBoardFiles) {
  const Case cases[] = {
      {{}, false, false, false, false, {}},
      {{"--show"}, false, false, false, true, {}},
      {{"--help"}, true, false, false, false, {}},
      {{"--version"}, false, true, false, false, {}},
      {{"a.quillmar", "--show", "/tmp/b.quillmar"},
       false,
       false,
       false,
       true,
       {"a.quillmar", "/tmp/b.quillmar"}},
      // Matching is exact: prefixes, other letter case and single dashes are unknown switches.
      {{"--showing", "--SHOW", "-show", "--show=1", "--Version", "-h"},
       false,
       false,
       false,
       false,
       {}},
      // The argument after the first "--selftest" is its result path, whatever it looks like.
      {{"--selftest", "out.json", "board.quillmar"},
       false,
       false,
       true,
       false,
       {"board.quillmar"},
       false,
       false,
       "out.json"},
      {{"--selftest", "--show"}, false, false, true, true, {}, false, false, "--show"},
      {{"--selftest"}, false, false, true, false, {}},
      {{"board.quillmar", "--selftest"}, false, false, true, false, {"board.quillmar"}},
      {{"--toggle"}, false, false, false, false, {}, true, false},
      {{"--next", "a.quillmar"}, false, false, false, false, {"a.quillmar"}, false, true},
      {{"--Toggle", "--next=1", "-next"}, false, false, false, false, {}},
      // An empty argument names no file.
      {{""}, false, false, false, false, {}},
  };
  for (const Case& c : cases) {
    // The parser expects the program path first, so a name is put in front of each row's
    // arguments.
    std::vector<std::string> arguments{"quillmar"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine line = parseCommandLine(arguments);
    // Adds the row's arguments to a failure message, since every row shares the same checks.
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.version, c.version);
    EXPECT_EQ(line.selfTest, c.selfTest);
    EXPECT_EQ(line.show, c.show);
    EXPECT_EQ(line.files, c.files);
    EXPECT_EQ(line.toggle, c.toggle);
    EXPECT_EQ(line.next, c.next);
    EXPECT_EQ(line.selfTestResult, c.selfTestResult);
  }
}

TEST(CommandLine, TheProgramPathIsNeverAnArgument) {
  // Each of these would count as a switch or a board file in any later position.
  for (const char* program : {"--show", "board.quillmar", "--help"}) {
    const CommandLine line = parseCommandLine({program});
    EXPECT_FALSE(line.show || line.help) << program;
    EXPECT_TRUE(line.files.empty()) << program;
  }
  // Even the program path may be absent, and the list is then empty.
  EXPECT_TRUE(parseCommandLine({}).files.empty());
}

TEST(CommandLine, HelpNamesEverySwitch) {
  const std::string help = helpText();
  for (const char* name :
       {"--show", "--toggle", "--next", "--selftest", "--help", "--version", "QUILLMAR_DATA"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace quillmar
