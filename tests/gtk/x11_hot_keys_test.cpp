// X11HotKeys against the X server: presses sent by xdotool arrive by slot, and a combination
// another client holds is refused.
#include "gtk/x11_hot_keys.h"

#include <gtest/gtest.h>

#include "gtk/glib_run_loop.h"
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
  GlibRunLoop loop;
  X11HotKeys keys{loop};
  std::vector<std::uint32_t> presses;
};

TEST_F(X11HotKeysTest, PressReachesTheHandlerWithItsSlotWhateverTheLocks) {
  ASSERT_TRUE(keys.registerHotKey(1, kKeyV, kModCommand | kModShift));
  ASSERT_TRUE(keys.registerHotKey(2, kKeyC, kModControl | kModOption));
  runPeer({"xdotool", "key", "super+shift+v"});
  ASSERT_TRUE(runUntil([&] { return presses.size() == 1; }));
  runPeer({"xdotool", "key", "ctrl+alt+c"});
  ASSERT_TRUE(runUntil([&] { return presses.size() == 2; }));
  // With Num Lock on the grab still holds.
  runPeer({"xdotool", "key", "Num_Lock", "super+shift+v", "Num_Lock"});
  ASSERT_TRUE(runUntil([&] { return presses.size() == 3; }));
  EXPECT_EQ(presses, (std::vector<std::uint32_t>{1, 2, 1}));
}

TEST_F(X11HotKeysTest, UnregisteredCombinationNoLongerArrives) {
  ASSERT_TRUE(keys.registerHotKey(1, kKeyV, kModCommand | kModShift));
  keys.unregisterHotKey(1);
  runPeer({"xdotool", "key", "super+shift+v"});
  testing::runFor(0.3);
  EXPECT_TRUE(presses.empty());
}

TEST_F(X11HotKeysTest, CombinationHeldElsewhereIsRefusedAndLeavesNothingBehind) {
  testing::BackgroundPeer holder({testing::xPeer(), "grab", "v",
                                  std::to_string(xModifiers(kModCommand | kModShift))});
  EXPECT_FALSE(keys.registerHotKey(1, kKeyV, kModCommand | kModShift));
  holder.stop();
  testing::runFor(0.1);
  EXPECT_TRUE(keys.registerHotKey(1, kKeyV, kModCommand | kModShift));
}

TEST_F(X11HotKeysTest, LabelsReadTheLinuxWay) {
  EXPECT_EQ(keys.label(kKeyV, kModCommand | kModShift), "Shift+Super+V");
  EXPECT_EQ(keys.label(kKeyC, kModControl | kModOption), "Ctrl+Alt+C");
}

}  // namespace
}  // namespace quillmar::gtk
