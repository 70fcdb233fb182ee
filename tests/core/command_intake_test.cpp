// The page's commands as they arrive: large ones are parsed off the main loop, and no command
// overtakes another.
#include <string>

#include "core/bridge/command_intake.h"
#include "core/storage/files.h"
#include "ready_page_fixture.h"

namespace quillmar {
namespace {

class CommandIntakeTest : public testing::ReadyPageTest {
 protected:
  static Json largeSettings(const std::string& theme) {
    return {{"cmd", "settings"},
            {"theme", theme},
            {"padding", std::string(CommandIntake::kParsedAside, 'p')}};
  }
  static Json largeSave(const std::string& text) {
    return {{"cmd", "save"}, {"data", text + std::string(CommandIntake::kParsedAside, ' ')}};
  }
  std::string saved() const { return readWholeFile(app->paths.state()).value_or("<missing>"); }
  std::string theme() const { return app->settings.value("theme", "<none>"); }
};

TEST_F(CommandIntakeTest, LargeCommandsAreParsedOffTheLoopAndNothingOvertakesThem) {
  web().post(largeSettings("first"));
  web().post({{"cmd", "settings"}, {"theme", "second"}});
  EXPECT_EQ(theme(), "<none>") << "the small command waits behind the large one";
  platform.clock.drain();
  EXPECT_EQ(theme(), "second");

  web().post({{"cmd", "settings"}, {"theme", "at once"}});
  EXPECT_EQ(theme(), "at once") << "with nothing waiting, a small command is taken at once";
}

TEST_F(CommandIntakeTest, LargeTextThatIsNoCommandHoldsNothingUp) {
  const std::string tooDeep =
      std::string(600, '[') + std::string(CommandIntake::kParsedAside, ' ') + std::string(600, ']');
  for (const std::string& text : {std::string(CommandIntake::kParsedAside, '{'), tooDeep}) {
    app->scriptMessage(text);
    web().post({{"cmd", "settings"}, {"theme", text.substr(0, 1)}});
    platform.clock.drain();
    EXPECT_EQ(theme(), text.substr(0, 1));
  }
}

TEST_F(CommandIntakeTest, TheLatestOfSeveralLargeSavesIsWritten) {
  web().post(largeSave("[1]"));
  web().post({{"cmd", "save"}, {"data", "[2]"}});
  web().post(largeSave("[3]"));
  platform.clock.drain();
  EXPECT_EQ(saved(), "[3]" + std::string(CommandIntake::kParsedAside, ' '));
}

// The page's flush on quit posts its last save; the program may end before that save was parsed.
TEST_F(CommandIntakeTest, ASaveStillBeingParsedAtTheEndIsWritten) {
  web().post(largeSave("[\"last\"]"));
  web().post(largeSettings("late"));
  app->finishWork();
  EXPECT_EQ(saved(), "[\"last\"]" + std::string(CommandIntake::kParsedAside, ' '));
  EXPECT_EQ(theme(), "<none>") << "other late commands have nothing left to act on";
  platform.clock.drain();  // the parse that was handed to a worker finds nothing left to do
  EXPECT_EQ(theme(), "<none>");
}

}  // namespace
}  // namespace quillmar
