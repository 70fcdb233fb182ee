// X11HotKeys against the X server, beyond the shared contract: the lock modifiers, held keys, and
// a refusal that leaves no grab behind.
#include "gtk/x11/x11_hot_keys.h"

#include <gtest/gtest.h>

#include "support/gtk_test_support.h"
#include "support/x_peers.h"

namespace quillmar::gtk {
namespace {

using testing::runPeer;
using testing::runUntil;

class X11HotKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys.setPressHandler([this](std::uint32_t slot) { presses.push_back(slot); });
  }
  X11HotKeys keys;
  std::vector<std::uint32_t> presses;
};

TEST_F(X11HotKeysTest, PressReachesTheHandlerWithItsSlotWhateverTheLocks) {
  ASSERT_TRUE(keys.registerHotKey(1, kKeyV, kModSuper | kModShift));
  ASSERT_TRUE(keys.registerHotKey(2, kKeyC, kModControl | kModAlt));
  runPeer({"xdotool", "key", "super+shift+v"});
  ASSERT_TRUE(runUntil([&] { return presses.size() == 1; }));
  runPeer({"xdotool", "key", "ctrl+alt+c"});
  ASSERT_TRUE(runUntil([&] { return presses.size() == 2; }));
  // With Num Lock on the grab still holds.
  runPeer({"xdotool", "key", "Num_Lock", "super+shift+v", "Num_Lock"});
  ASSERT_TRUE(runUntil([&] { return presses.size() == 3; }));
  EXPECT_EQ(presses, (std::vector<std::uint32_t>{1, 2, 1}));
}

// The server repeats a held key's press; one physical press is one event all the same.
TEST_F(X11HotKeysTest, AHeldShortcutIsOnePress) {
  ASSERT_TRUE(keys.registerHotKey(1, kKeyV, kModSuper | kModAlt));
  runPeer({"xdotool", "keydown", "super+alt+v"});
  testing::runFor(1.5);
  runPeer({"xdotool", "keyup", "super+alt+v"});
  testing::runFor(0.3);
  EXPECT_EQ(presses, (std::vector<std::uint32_t>{1}));
  runPeer({"xdotool", "key", "super+alt+v"});
  ASSERT_TRUE(runUntil([&] { return presses.size() == 2; }));
}

TEST_F(X11HotKeysTest, CombinationHeldElsewhereIsRefusedAndLeavesNothingBehind) {
  testing::BackgroundPeer holder(
      {testing::xPeer(), "grab", "v", std::to_string(xModifiers(kModSuper | kModShift))});
  EXPECT_FALSE(keys.registerHotKey(1, kKeyV, kModSuper | kModShift));
  holder.stop();
  testing::runFor(0.1);
  EXPECT_TRUE(keys.registerHotKey(1, kKeyV, kModSuper | kModShift));
}

}  // namespace
}  // namespace quillmar::gtk
