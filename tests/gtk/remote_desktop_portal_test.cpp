// The RemoteDesktop portal client against a fake portal on the test's private session bus: the
// calls it makes, the keys it sends, how the restore token spares the user a second dialog where
// the portal offers one, and what happens when the user refuses or the portal closes the session.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gtk/portal/portal_remote_desktop_input.h"
#include "support/fake_portal.h"
#include "support/gtk_test_support.h"

namespace quillmar::gtk {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class RemoteDesktopPortal : public testing::PortalTest {
 protected:
  std::unique_ptr<RemoteDesktopInput> input() {
    auto keyboard = RemoteDesktopInput::create(
        token(), [this] { ++mirrored; }, [this] { return front; });
    if (keyboard) keyboard->setPasteLostHandler([this] { ++lost; });
    return keyboard;
  }
  fs::path token() const { return folder_ / "config" / "remote-desktop-token"; }
  std::string tokenText() const {
    std::ifstream in(token());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  int mirrored = 0;
  int lost = 0;
  std::optional<std::string> front;  // who is in front, where the session knows it
  const std::vector<std::pair<int, int>> chord{{42, 1}, {110, 1}, {110, 0}, {42, 0}};
};

TEST_F(RemoteDesktopPortal, WithoutAPortalThereIsNoInput) { EXPECT_EQ(input(), nullptr); }

TEST_F(RemoteDesktopPortal, TheFirstPasteAsksOnceTypesTheChordAndKeepsTheToken) {
  testing::FakePortal portal(log());
  auto keyboard = input();
  ASSERT_NE(keyboard, nullptr);
  testing::runFor(0.2);
  EXPECT_TRUE(portal.calls("CreateSession").empty());  // nothing is asked before a paste

  keyboard->postPasteKeystroke();
  ASSERT_TRUE(testing::runUntil([&] { return portal.keys().size() == 4; })) << portal.keys().size();
  EXPECT_EQ(portal.keys(), chord);
  EXPECT_EQ(mirrored, 1);
  const Json select = portal.calls("SelectDevices").at(0);
  EXPECT_EQ(select["options"]["types"], 1);
  EXPECT_EQ(select["options"]["persist_mode"], 2);
  EXPECT_FALSE(select["options"].contains("restore_token"));
  EXPECT_EQ(portal.calls("Start").at(0)["dialog"], true);
  EXPECT_EQ(tokenText(), "token-1");
  EXPECT_EQ(fs::status(token()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  keyboard->postPasteKeystroke();  // the session is up: no second session, no second dialog
  ASSERT_TRUE(testing::runUntil([&] { return portal.keys().size() == 8; }));
  EXPECT_EQ(portal.calls("Start").size(), 1u);
}

// A portal that handles each call in a thread of its own types keys that arrive together in any
// order: each key waits for the answer to the one before.
TEST_F(RemoteDesktopPortal, EachKeyOfTheChordWaitsForThePortalsAnswerToTheOneBefore) {
  testing::FakePortal portal(log(), {"--unordered"});
  auto keyboard = input();
  ASSERT_NE(keyboard, nullptr);
  keyboard->postPasteKeystroke();
  ASSERT_TRUE(testing::runUntil([&] { return portal.keys().size() == 4; })) << portal.keys().size();
  EXPECT_EQ(portal.keys(), chord);
}

TEST_F(RemoteDesktopPortal, ALaterRunStartsWithTheKeptTokenWithoutADialog) {
  testing::FakePortal portal(log());
  {
    auto first = input();
    first->postPasteKeystroke();
    ASSERT_TRUE(testing::runUntil([&] { return portal.keys().size() == 4; }));
  }
  // The program's end closes its session (and GNOME's indicator with it).
  ASSERT_TRUE(testing::runUntil([&] { return portal.calls("Close").size() == 1; }));
  auto later = input();
  ASSERT_TRUE(testing::runUntil([&] { return later->sessionStarted(); }));  // before any paste
  const Json select = portal.calls("SelectDevices").at(1);
  EXPECT_EQ(select["options"]["restore_token"], "token-1");
  EXPECT_EQ(select["restored"], true);
  EXPECT_EQ(portal.calls("Start").at(1)["dialog"], false);
  EXPECT_EQ(tokenText(), "token-2");  // a start spends the token and hands out a new one
  later->postPasteKeystroke();
  ASSERT_TRUE(testing::runUntil([&] { return portal.keys().size() == 8; }));
}

TEST_F(RemoteDesktopPortal, ARefusalTypesNothingTellsOfTheLostPasteAndAsksAgainOnlyWhenTold) {
  testing::FakePortal portal(log(), {"--refuse"});
  auto keyboard = input();
  keyboard->postPasteKeystroke();
  ASSERT_TRUE(testing::runUntil([&] { return lost == 1; }));
  EXPECT_EQ(mirrored, 1);  // the clip is on both selections for the user to paste
  // Refused this run: the core hears it before the next paste and the portal is not asked again.
  EXPECT_FALSE(keyboard->isTrusted());
  testing::runFor(0.3);
  EXPECT_EQ(portal.calls("CreateSession").size(), 1u);
  EXPECT_EQ(lost, 1);
  EXPECT_FALSE(keyboard->sessionStarted());
  EXPECT_TRUE(portal.keys().empty());
  EXPECT_FALSE(fs::exists(token()));
  // The page's permission button asks once more.
  keyboard->requestPermission();
  EXPECT_TRUE(keyboard->isTrusted());
  keyboard->postPasteKeystroke();
  ASSERT_TRUE(testing::runUntil([&] { return portal.calls("Start").size() == 2; }));
}

TEST_F(RemoteDesktopPortal, TheFirstChordWaitsUntilTheTargetIsInFrontAgain) {
  testing::FakePortal portal(log());
  auto keyboard = input();
  front = "Editor";
  keyboard->postPasteKeystroke();
  front = "Remote desktop dialog";  // the portal's dialog has the focus
  ASSERT_TRUE(testing::runUntil([&] { return keyboard->sessionStarted(); }));
  testing::runFor(0.8);
  EXPECT_TRUE(portal.keys().empty());
  front = "Editor";
  ASSERT_TRUE(testing::runUntil([&] { return portal.keys().size() == 4; }));
}

TEST_F(RemoteDesktopPortal, ASessionThePortalClosesIsNoticedAndOpenedAgainForTheNextPaste) {
  testing::FakePortal portal(log());
  auto keyboard = input();
  keyboard->postPasteKeystroke();
  ASSERT_TRUE(testing::runUntil([&] { return portal.keys().size() == 4; }));
  const std::string first = portal.calls("Start").at(0)["session"];
  testing::FakePortal::asDesktop("Close", g_variant_new("(o)", first.c_str()));
  ASSERT_TRUE(testing::runUntil([&] { return !keyboard->sessionStarted(); }));

  keyboard->postPasteKeystroke();
  ASSERT_TRUE(testing::runUntil([&] { return portal.keys().size() == 8; }));
  EXPECT_NE(portal.calls("Start").at(1)["session"], first);
  EXPECT_EQ(lost, 0);
}

TEST_F(RemoteDesktopPortal, AVersion1PortalIsAskedForNoPersistenceAndKeepsItsSession) {
  testing::FakePortal portal(log(), {"--version1"});
  auto keyboard = input();
  keyboard->postPasteKeystroke();
  ASSERT_TRUE(testing::runUntil([&] { return portal.keys().size() == 4; }));
  const Json select = portal.calls("SelectDevices").at(0);
  EXPECT_FALSE(select["options"].contains("persist_mode"));
  EXPECT_FALSE(fs::exists(token()));
  keyboard->postPasteKeystroke();  // no second dialog while the program runs
  ASSERT_TRUE(testing::runUntil([&] { return portal.keys().size() == 8; }));
  EXPECT_EQ(portal.calls("Start").size(), 1u);
}

}  // namespace
}  // namespace quillmar::gtk
