// What every HotKeyService promises, as one typed suite run against the fake and the desktop
// backend alike. A driver adapts each: it owns the service and plays the user and other programs.
//
//   struct Driver {
//     HotKeyService& keys();
//     void press(std::uint32_t key, std::uint32_t mods);      // the user presses a combination
//     void holdElsewhere(std::uint32_t key, std::uint32_t mods);  // another program takes it
//     void settle();                                           // deliver what is pending
//   };
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/hot_keys.h"

namespace quillmar::contract {

template <typename Driver>
class HotKeysContract : public ::testing::Test {
 protected:
  void SetUp() override {
    driver.keys().setPressHandler([this](std::uint32_t slot) { presses.push_back(slot); });
  }
  Driver driver;
  std::vector<std::uint32_t> presses;
};

TYPED_TEST_SUITE_P(HotKeysContract);

TYPED_TEST_P(HotKeysContract, PressesArriveByTheirSlot) {
  HotKeyService& keys = this->driver.keys();
  ASSERT_TRUE(keys.registerHotKey(1, kKeyV, kModSuper | kModShift));
  ASSERT_TRUE(keys.registerHotKey(2, kKeyV, kModSuper | kModAlt));
  this->driver.press(kKeyV, kModSuper | kModAlt);
  this->driver.press(kKeyV, kModSuper | kModShift);
  this->driver.settle();
  EXPECT_EQ(this->presses, (std::vector<std::uint32_t>{2, 1}));
}

TYPED_TEST_P(HotKeysContract, RegisteringASlotAgainReplacesItsCombination) {
  HotKeyService& keys = this->driver.keys();
  ASSERT_TRUE(keys.registerHotKey(1, kKeyV, kModSuper | kModShift));
  ASSERT_TRUE(keys.registerHotKey(1, kKeyC, kModSuper | kModShift));
  this->driver.press(kKeyV, kModSuper | kModShift);
  this->driver.press(kKeyC, kModSuper | kModShift);
  this->driver.settle();
  EXPECT_EQ(this->presses, (std::vector<std::uint32_t>{1}));
}

TYPED_TEST_P(HotKeysContract, UnregisteredSlotIsSilent) {
  HotKeyService& keys = this->driver.keys();
  ASSERT_TRUE(keys.registerHotKey(1, kKeyV, kModControl | kModAlt));
  keys.unregisterHotKey(1);
  this->driver.press(kKeyV, kModControl | kModAlt);
  this->driver.settle();
  EXPECT_TRUE(this->presses.empty());
}

TYPED_TEST_P(HotKeysContract, CombinationHeldElsewhereIsRefused) {
  this->driver.holdElsewhere(kKeyV, kModShift | kModAlt);
  EXPECT_FALSE(this->driver.keys().registerHotKey(1, kKeyV, kModShift | kModAlt));
}

TYPED_TEST_P(HotKeysContract, CombinationOfAnotherSlotIsRefused) {
  HotKeyService& keys = this->driver.keys();
  ASSERT_TRUE(keys.registerHotKey(1, kKeyC, kModSuper | kModShift));
  EXPECT_FALSE(keys.registerHotKey(2, kKeyC, kModSuper | kModShift));
  this->driver.press(kKeyC, kModSuper | kModShift);
  this->driver.settle();
  EXPECT_EQ(this->presses, (std::vector<std::uint32_t>{1}));
}

REGISTER_TYPED_TEST_SUITE_P(HotKeysContract, PressesArriveByTheirSlot,
                            RegisteringASlotAgainReplacesItsCombination, UnregisteredSlotIsSilent,
                            CombinationHeldElsewhereIsRefused, CombinationOfAnotherSlotIsRefused);

}  // namespace quillmar::contract
