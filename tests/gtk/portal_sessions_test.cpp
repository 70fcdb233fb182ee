// The paste and the shortcut clients side by side on the program's one bus connection, each
// starting from a fresh process as the program does: the portal refuses a token used twice and
// closes the session that holds it.
#include <gtest/gtest.h>

#include "gtk/portal/portal_hot_keys.h"
#include "gtk/portal/portal_remote_desktop_input.h"
#include "support/fake_portal.h"
#include "support/gtk_test_support.h"

namespace quillmar::gtk {
namespace {

class PortalSessions : public testing::PortalTest {};

TEST_F(PortalSessions, PasteAndShortcutSessionsLiveSideBySide) {
  testing::FakePortal portal(log(), {"--kde"});
  int lost = 0;
  auto keyboard = RemoteDesktopInput::create(folder_ / "token", nullptr, nullptr);
  keyboard->setPasteLostHandler([&] { ++lost; });
  keyboard->postPasteKeystroke();
  ASSERT_TRUE(testing::runUntil([&] { return portal.keys().size() == 4; }));
  auto keys = PortalHotKeys::create();
  keys->registerHotKey(1, kKeyV, kModShift | kModSuper);
  ASSERT_TRUE(testing::runUntil([&] { return keys->bound(); }));
  EXPECT_TRUE(portal.calls("Closed").empty());
  keyboard->postPasteKeystroke();
  ASSERT_TRUE(testing::runUntil([&] { return portal.keys().size() == 8; }));
  EXPECT_EQ(portal.calls("CreateSession").size(), 2u);
  EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace quillmar::gtk
