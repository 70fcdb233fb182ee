// What every Defaults store promises, as one typed suite run against the fake and the desktop
// backend alike. A driver adapts each:
//
//   struct Driver {
//     Defaults& defaults();
//     void reopen();  // the program starts again: a new store over the same place
//   };
#pragma once

#include <gtest/gtest.h>

#include "platform/defaults.h"

namespace quillmar::contract {

template <typename Driver>
class DefaultsContract : public ::testing::Test {
 protected:
  Driver driver;
};

TYPED_TEST_SUITE_P(DefaultsContract);

TYPED_TEST_P(DefaultsContract, NumbersAreKeptAcrossRunsUntilRemoved) {
  this->driver.defaults().setNumber("winW", 812.5);
  this->driver.defaults().setNumber("winH", 640);
  this->driver.defaults().setNumber("winH", 600);
  this->driver.defaults().setNumbers({{"shotsSince", 7}, {"winH", 600}});
  this->driver.reopen();
  EXPECT_EQ(this->driver.defaults().number("shotsSince"), 7);
  EXPECT_EQ(this->driver.defaults().number("winW"), 812.5);
  EXPECT_EQ(this->driver.defaults().number("winH"), 600);
  this->driver.defaults().remove("winW");
  this->driver.reopen();
  EXPECT_FALSE(this->driver.defaults().number("winW").has_value());
  EXPECT_EQ(this->driver.defaults().number("winH"), 600);
}

TYPED_TEST_P(DefaultsContract, UnknownKeyHasNoNumber) {
  EXPECT_FALSE(this->driver.defaults().number("never set").has_value());
  this->driver.defaults().remove("never set");
  EXPECT_FALSE(this->driver.defaults().number("never set").has_value());
}

REGISTER_TYPED_TEST_SUITE_P(DefaultsContract, NumbersAreKeptAcrossRunsUntilRemoved,
                            UnknownKeyHasNoNumber);

}  // namespace quillmar::contract
