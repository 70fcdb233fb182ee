/*
 * Checks the table of shortcuts and the registry that binds one of them to each of two slots, for
 * opening and for the next clip. set() chooses a slot's shortcut by id, isOn() tells whether the
 * slot has what it asked for, and retryRefused() tries refused ones again. The fake key service
 * records registrations and lets a test simulate a press. A press only queues its callback, so the
 * clock has to be drained before the callback's effect can be seen.
 */
#include <gtest/gtest.h>

#include "core/app/app.h"
#include "fake/fake_platform.h"

namespace quillmar {
namespace {

class HotKeysTest : public ::testing::Test {
 protected:
  fake::FakePlatform platform;
  // Declared after the platform it refers to, so it is built later and destroyed earlier.
  HotKeys keys{platform.keys, platform.clock};
  int opens = 0, nexts = 0;

  void SetUp() override {
    keys.onOpen = [this] { ++opens; };
    keys.onNext = [this] { ++nexts; };
  }
};

// The ids appear in stored settings and the numbers go to the key service, so the values are
// written out here instead of being taken from the constants: 9 is kKeyV, 8 is kKeyC, and 0x300 is
// Shift with Super.
TEST(Shortcuts, TableRowsInOrder) {
  struct Row {
    const char* id;
    std::uint32_t key, mods;
    bool next;
  };
  const Row expected[] = {{"shift-cmd-v", 9, 0x300, false}, {"opt-cmd-v", 9, 0x900, true},
                          {"ctrl-cmd-v", 9, 0x1100, false}, {"ctrl-opt-v", 9, 0x1800, false},
                          {"shift-opt-v", 9, 0xA00, false}, {"shift-cmd-c", 8, 0x300, false}};
  // An assertion, because a longer table would make the loop read past the expected rows.
  ASSERT_EQ(kShortcuts.size(), std::size(expected));
  for (std::size_t i = 0; i < kShortcuts.size(); ++i) {
    EXPECT_EQ(kShortcuts[i].id, expected[i].id);
    EXPECT_EQ(kShortcuts[i].key, expected[i].key) << expected[i].id;
    EXPECT_EQ(kShortcuts[i].mods, expected[i].mods) << expected[i].id;
    EXPECT_EQ(kShortcuts[i].next, expected[i].next) << expected[i].id;
  }
}

TEST(Shortcuts, LabelsNameTheModifiersTheLinuxWay) {
  const std::vector<std::string> expected = {"Shift+Super+V", "Alt+Super+V", "Ctrl+Super+V",
                                             "Ctrl+Alt+V",    "Shift+Alt+V", "Shift+Super+C"};
  for (std::size_t i = 0; i < kShortcuts.size(); ++i) {
    EXPECT_EQ(HotKeys::label(kShortcuts[i]), expected[i]);
  }
}

TEST_F(HotKeysTest, NothingIsInstalledBeforeTheFirstSet) {
  EXPECT_EQ(platform.keys.installs, 0);
  // A slot that was never set counts as on: nothing was asked for, so nothing was refused.
  EXPECT_TRUE(keys.isOn(kOpenSlot));
  EXPECT_TRUE(keys.set(kOpenSlot, "shift-cmd-v"));
  EXPECT_TRUE(keys.set(kNextSlot, "opt-cmd-v"));
  EXPECT_EQ(platform.keys.installs, 1);
  EXPECT_EQ(platform.keys.registered.at(kOpenSlot), std::make_pair(kKeyV, 0x300u));
  EXPECT_EQ(platform.keys.registered.at(kNextSlot), std::make_pair(kKeyV, 0x900u));
}

// Settings arrive as whole records, so the same id is often set again. That must not release and
// register the key anew, as another program could take it in between.
TEST_F(HotKeysTest, TheSameIdTwiceRegistersOnce) {
  EXPECT_TRUE(keys.set(kOpenSlot, "opt-cmd-v"));
  EXPECT_TRUE(keys.set(kOpenSlot, "opt-cmd-v"));
  EXPECT_EQ(platform.keys.registrations, 1);
  EXPECT_EQ(platform.keys.unregisters, 0);
}

TEST_F(HotKeysTest, TheEmptyIdReleasesTheSlot) {
  keys.set(kNextSlot, "opt-cmd-v");
  EXPECT_TRUE(keys.set(kNextSlot, ""));
  EXPECT_TRUE(keys.isOn(kNextSlot));
  EXPECT_FALSE(platform.keys.registered.contains(kNextSlot));
  EXPECT_EQ(platform.keys.unregisters, 1);
}

// The first call returns true although nothing is registered. The second finds the same id without
// a registration and returns false.
TEST_F(HotKeysTest, AnUnknownIdIsAcceptedOnceThenReportsNoRegistration) {
  EXPECT_TRUE(keys.set(kOpenSlot, "hyper-v"));
  EXPECT_EQ(platform.keys.registrations, 0);
  EXPECT_FALSE(keys.set(kOpenSlot, "hyper-v"));
  EXPECT_FALSE(keys.isOn(kOpenSlot));
}

TEST_F(HotKeysTest, ARefusedCombinationIsTriedAgainUntilItIsGranted) {
  keys.set(kOpenSlot, "ctrl-cmd-v");
  EXPECT_FALSE(keys.set(kNextSlot, "ctrl-cmd-v"));  // held by the other slot
  EXPECT_FALSE(keys.isOn(kNextSlot));
  EXPECT_FALSE(keys.set(kNextSlot, "ctrl-cmd-v"));
  EXPECT_FALSE(keys.retryRefused());
  // Attempts are counted, refused ones included: one for the open slot, two for the next slot and
  // one for the retry. The later grant makes five, and a retry with nothing refused adds none.
  EXPECT_EQ(platform.keys.registrations, 4);

  keys.set(kOpenSlot, "");
  EXPECT_TRUE(keys.set(kNextSlot, "ctrl-cmd-v"));  // the same id, granted now
  EXPECT_TRUE(keys.isOn(kNextSlot));
  EXPECT_FALSE(keys.retryRefused());  // nothing left to try
  EXPECT_EQ(platform.keys.registrations, 5);
}

TEST_F(HotKeysTest, RetryingGrantsWhatAnotherProgramLetGo) {
  platform.keys.takenElsewhere.insert({kKeyV, kModSuper | kModShift});
  EXPECT_FALSE(keys.set(kOpenSlot, "shift-cmd-v"));
  EXPECT_TRUE(keys.set(kNextSlot, "opt-cmd-v"));
  // The result tells whether a retry gained something, not whether all is well: it is false while
  // the key is still held elsewhere.
  EXPECT_FALSE(keys.retryRefused());
  platform.keys.takenElsewhere.clear();
  EXPECT_TRUE(keys.retryRefused());
  EXPECT_TRUE(keys.isOn(kOpenSlot));
  EXPECT_EQ(platform.keys.registered.at(kOpenSlot), std::make_pair(kKeyV, 0x300u));
}

TEST_F(HotKeysTest, SwitchingIdsReplacesTheRegistration) {
  keys.set(kOpenSlot, "shift-cmd-v");
  EXPECT_TRUE(keys.set(kOpenSlot, "shift-cmd-c"));
  // The old combination is released as well; otherwise it would stay taken and still trigger the
  // slot.
  EXPECT_EQ(platform.keys.unregisters, 1);
  EXPECT_EQ(platform.keys.registered.at(kOpenSlot), std::make_pair(kKeyC, 0x300u));
}

TEST_F(HotKeysTest, PressesRunTheirCallbackOnTheMainQueue) {
  keys.set(kOpenSlot, "shift-cmd-v");
  struct Case {
    std::uint32_t slot;
    int opens, nexts;
  };
  // Slot 0 is a press whose slot could not be read: it counts as the open shortcut.
  for (Case c : {Case{kNextSlot, 0, 1}, Case{kOpenSlot, 1, 0}, Case{0, 1, 0}, Case{7, 1, 0}}) {
    // The counters start from zero in each round, so a callback run for the wrong slot is seen at
    // once.
    opens = nexts = 0;
    platform.keys.press(c.slot);
    EXPECT_EQ(opens + nexts, 0) << "ran inside the handler for slot " << c.slot;
    platform.clock.drain();
    EXPECT_EQ(opens, c.opens) << "slot " << c.slot;
    EXPECT_EQ(nexts, c.nexts) << "slot " << c.slot;
  }
}

TEST_F(HotKeysTest, PressesWithoutCallbacksOrRegistryDoNothing) {
  keys.set(kOpenSlot, "shift-cmd-v");
  // A press without a callback has to pass quietly; calling an empty std::function would throw.
  keys.onOpen = nullptr;
  platform.keys.press(kOpenSlot);
  platform.clock.drain();

  auto gone = std::make_unique<HotKeys>(platform.keys, platform.clock);
  gone->onOpen = [this] { ++opens; };
  gone->set(kOpenSlot, "");
  platform.keys.press(kOpenSlot);
  // The registry is destroyed while a press is still queued. Its callback must not run afterwards,
  // and neither may one for a press that comes later. The fixture's own callback is empty by now,
  // so any count could only come from this registry.
  gone.reset();
  platform.clock.drain();
  platform.keys.press(kOpenSlot);
  platform.clock.drain();
  EXPECT_EQ(opens, 0);
}

}  // namespace
}  // namespace quillmar
