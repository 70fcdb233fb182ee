#include "core/app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmar {
namespace {

struct Case {
  std::vector<std::string> arguments;  // after the program path
  bool help, version, selfTest, show;
  std::vector<std::string> files;
};

TEST(CommandLine, ReadsSwitchesAndBoardFiles) {
  const Case cases[] = {
      {{}, false, false, false, false, {}},
      {{"--show"}, false, false, false, true, {}},
      {{"--help"}, true, false, false, false, {}},
      {{"--version"}, false, true, false, false, {}},
      {{"a.quillmar", "--show", "/tmp/b.quillmar"}, false, false, false, true,
       {"a.quillmar", "/tmp/b.quillmar"}},
      // Matching is exact: prefixes, other letter case and single dashes are unknown switches.
      {{"--showing", "--SHOW", "-show", "--show=1", "--Version", "-h"},
       false, false, false, false, {}},
      // The argument after the first "--selftest" is its result path, whatever it looks like.
      {{"--selftest", "out.json", "board.quillmar"}, false, false, true, false, {"board.quillmar"}},
      {{"--selftest", "--show"}, false, false, true, true, {}},
      {{"--selftest"}, false, false, true, false, {}},
      {{"board.quillmar", "--selftest"}, false, false, true, false, {"board.quillmar"}},
      // An empty argument names no file.
      {{""}, false, false, false, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments{"quillmar"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine line = parseCommandLine(arguments);
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.version, c.version);
    EXPECT_EQ(line.selfTest, c.selfTest);
    EXPECT_EQ(line.show, c.show);
    EXPECT_EQ(line.files, c.files);
  }
}

TEST(CommandLine, TheProgramPathIsNeverAnArgument) {
  for (const char* program : {"--show", "board.quillmar", "--help"}) {
    const CommandLine line = parseCommandLine({program});
    EXPECT_FALSE(line.show || line.help) << program;
    EXPECT_TRUE(line.files.empty()) << program;
  }
  EXPECT_TRUE(parseCommandLine({}).files.empty());
}

TEST(CommandLine, HelpNamesEverySwitch) {
  const std::string help = helpText();
  for (const char* name : {"--show", "--selftest", "--help", "--version", "QUILLMAR_DATA"}) {
    EXPECT_NE(help.find(name), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace quillmar
