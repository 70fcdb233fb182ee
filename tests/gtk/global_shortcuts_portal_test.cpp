// The GlobalShortcuts portal client against a fake portal on the test's private session bus: what
// it binds, the portal's labels (also when the user reassigns later), presses, and rebinding in a
// new session when the settings change.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include "gtk/portal/portal_hot_keys.h"
#include "support/fake_portal.h"
#include "support/gtk_test_support.h"

namespace quillmar::gtk {
namespace {

void asUser(const char* method, GVariant* parameters) {
  testing::FakePortal::asDesktop(method, parameters);
}

// The portal knows a shortcut by a string id such as "slot2", while the press handler receives the
// slot number, here 2.
void press(const char* id) { asUser("Press", g_variant_new("(s)", id)); }

class GlobalShortcutsPortal : public testing::PortalTest {};

// No FakePortal is constructed here, so create() finds no portal and returns null. The other tests
// start theirs before calling create() for that reason.
TEST_F(GlobalShortcutsPortal, WithoutAPortalThereAreNoPortalShortcuts) {
  EXPECT_EQ(PortalHotKeys::create(), nullptr);
}

TEST_F(GlobalShortcutsPortal, BindsBothSlotsOnceShowsThePortalsLabelsAndReportsPresses) {
  testing::FakePortal portal(log());
  auto keys = PortalHotKeys::create();
  ASSERT_NE(keys, nullptr);
  std::vector<std::uint32_t> presses;
  keys->setPressHandler([&](std::uint32_t slot) { presses.push_back(slot); });
  int described = 0;
  keys->setAssignmentHandler([&] { ++described; });
  // Both registrations are made before the loop runs again, which lets the client gather them into
  // the single BindShortcuts call checked below.
  EXPECT_TRUE(keys->registerHotKey(1, kKeyV, kModShift | kModSuper));
  EXPECT_TRUE(keys->registerHotKey(2, kKeyV, kModAlt | kModSuper));
  EXPECT_EQ(keys->assignment(kKeyV, kModShift | kModSuper), std::nullopt);  // until it answers
  ASSERT_TRUE(testing::runUntil([&] { return keys->bound(); }));

  const auto binds = portal.calls("BindShortcuts");
  ASSERT_EQ(binds.size(), 1u);  // both slots in one call
  const auto& shortcuts = binds[0]["shortcuts"];
  ASSERT_EQ(shortcuts.size(), 2u);
  // Slot number 1 becomes the id "slot1", and kKeyV with shift and super becomes the trigger
  // "SHIFT+LOGO+v".
  EXPECT_EQ(shortcuts[0][0], "slot1");
  EXPECT_EQ(shortcuts[0][1]["preferred_trigger"], "SHIFT+LOGO+v");
  EXPECT_EQ(shortcuts[1][1]["preferred_trigger"], "ALT+LOGO+v");
  // The label is the portal's own text, not one built from the keys: the fake answers with "Portal
  // " in front of the requested trigger.
  EXPECT_EQ(keys->assignment(kKeyV, kModShift | kModSuper), "Portal SHIFT+LOGO+v");
  EXPECT_EQ(keys->assignment(kKeyC, kModShift | kModSuper), std::nullopt);  // not bound
  // The handler runs once for the portal's whole answer, not once for each of the two slots.
  EXPECT_EQ(described, 1);

  // The user gives the open shortcut other keys in the desktop's settings.
  asUser("Reassign", g_variant_new("(ss)", "slot1", "Ctrl+Alt+H"));
  ASSERT_TRUE(testing::runUntil([&] { return described == 2; }));
  // The lookup still goes by the combination the program registered, although the user now presses
  // other keys. Only slot1's label changes; slot2 keeps its own.
  EXPECT_EQ(keys->assignment(kKeyV, kModShift | kModSuper), "Ctrl+Alt+H");
  EXPECT_EQ(keys->assignment(kKeyV, kModAlt | kModSuper), "Portal ALT+LOGO+v");

  // Pressed in the opposite order to registration, so the expected {2, 1} shows that each id
  // reaches its own slot and that presses arrive in order.
  press("slot2");
  press("slot1");
  ASSERT_TRUE(testing::runUntil([&] { return presses.size() == 2; }));
  EXPECT_EQ(presses, (std::vector<std::uint32_t>{2, 1}));
}

// KDE Plasma 5.27 binds only what CreateSession names; BindShortcuts alone binds nothing.
TEST_F(GlobalShortcutsPortal, OnKdeTheShortcutsAreNamedWhenTheSessionIsCreated) {
  testing::FakePortal portal(log(), {"--kde"});
  auto keys = PortalHotKeys::create();
  std::vector<std::uint32_t> presses;
  keys->setPressHandler([&](std::uint32_t slot) { presses.push_back(slot); });
  keys->registerHotKey(1, kKeyV, kModShift | kModSuper);
  keys->registerHotKey(2, kKeyV, kModAlt | kModSuper);
  // BindShortcuts is still sent on this desktop, in addition to the names given when the session
  // is created.
  ASSERT_TRUE(testing::runUntil([&] { return !portal.calls("BindShortcuts").empty(); }));
  ASSERT_TRUE(testing::runUntil([&] { return keys->bound(); }));
  const auto named = portal.calls("CreateSession").at(0)["options"]["shortcuts"];
  ASSERT_EQ(named.size(), 2u);
  EXPECT_EQ(named[1][0], "slot2");
  EXPECT_EQ(named[1][1]["preferred_trigger"], "ALT+LOGO+v");
  EXPECT_EQ(keys->assignment(kKeyV, kModAlt | kModSuper), "Portal ALT+LOGO+v");
  press("slot2");
  ASSERT_TRUE(testing::runUntil([&] { return presses.size() == 1; }));
}

TEST_F(GlobalShortcutsPortal, ShortcutsThePortalDoesNotListAreNotBound) {
  testing::FakePortal portal(log(), {"--decline"});
  auto keys = PortalHotKeys::create();
  keys->registerHotKey(1, kKeyV, kModShift | kModSuper);
  // Waits for the request to go out first; otherwise bound() would be false merely because nothing
  // had been asked yet. The fixed wait that follows gives the answer time to arrive.
  ASSERT_TRUE(testing::runUntil([&] { return !portal.calls("BindShortcuts").empty(); }));
  testing::runFor(0.3);
  EXPECT_FALSE(keys->bound());
  EXPECT_EQ(keys->assignment(kKeyV, kModShift | kModSuper), std::nullopt);
}

TEST_F(GlobalShortcutsPortal, AChangedShortcutIsBoundInANewSessionAndTheOldOneCloses) {
  testing::FakePortal portal(log());
  auto keys = PortalHotKeys::create();
  std::vector<std::uint32_t> presses;
  keys->setPressHandler([&](std::uint32_t slot) { presses.push_back(slot); });
  int described = 0;
  keys->setAssignmentHandler([&] { ++described; });
  keys->registerHotKey(1, kKeyV, kModShift | kModSuper);
  ASSERT_TRUE(testing::runUntil([&] { return keys->bound(); }));
  // Kept so that the session of the second binding can be told apart from this one, and the closed
  // session matched to it.
  const std::string first = portal.calls("BindShortcuts").at(0)["session"];

  // The same slot number with another key replaces the slot's combination instead of adding a
  // second shortcut.
  keys->registerHotKey(1, kKeyC, kModShift | kModSuper);
  // The second call is awaited before bound(), which already held for the first session and might
  // otherwise end the wait too early.
  ASSERT_TRUE(testing::runUntil([&] { return portal.calls("BindShortcuts").size() == 2; }));
  ASSERT_TRUE(testing::runUntil([&] { return keys->bound(); }));
  EXPECT_NE(portal.calls("BindShortcuts")[1]["session"], first);
  // Awaited separately, since the old session's Close need not have reached the portal by the time
  // the new binding is ready.
  ASSERT_TRUE(testing::runUntil([&] { return !portal.calls("Close").empty(); }));
  EXPECT_EQ(portal.calls("Close")[0]["session"], first);
  EXPECT_EQ(keys->assignment(kKeyC, kModShift | kModSuper), "Portal SHIFT+LOGO+c");
  // The old combination's label went with it, and the page heard of both changes.
  EXPECT_EQ(keys->assignment(kKeyV, kModShift | kModSuper), std::nullopt);
  // The first binding accounts for one call, and changing the key adds two more.
  EXPECT_EQ(described, 3);

  // The id belongs to the slot, not to the key, so "slot1" still reaches the handler through the
  // new session.
  press("slot1");
  ASSERT_TRUE(testing::runUntil([&] { return presses.size() == 1; }));
  // Registering the same combination again binds nothing new.
  keys->registerHotKey(1, kKeyC, kModShift | kModSuper);
  // There is no event to wait for when nothing should happen, so the loop runs for a fixed time in
  // which a needless third bind would show up.
  testing::runFor(0.2);
  EXPECT_EQ(portal.calls("BindShortcuts").size(), 2u);
}

}  // namespace
}  // namespace quillmar::gtk
