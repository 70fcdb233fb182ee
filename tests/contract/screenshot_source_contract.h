// What every ScreenshotSource promises, as one typed suite run against the fake and the desktop
// backend alike. A driver adapts each: it owns the source, makes a capture appear the way that
// source learns of captures, and lets pending notices arrive.
//
//   struct Driver {
//     ScreenshotSource& source();
//     std::string addCapture(const std::string& name);  // the capture's path
//     void settle();                                     // deliver what is pending
//     double now();                                      // the clock creation times use
//   };
#pragma once

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/screenshot_source.h"

namespace quillmar::contract {

template <typename Driver>
class ScreenshotSourceContract : public ::testing::Test {
 protected:
  void startCounting() {
    driver.source().start([this] { ++notices; });
    driver.settle();
    notices = 0;
  }
  std::optional<Screenshot> listed(const std::string& path) {
    const auto shots = driver.source().list();
    const auto found = std::ranges::find(shots, std::optional(path), &Screenshot::path);
    return found == shots.end() ? std::nullopt : std::optional(*found);
  }

  Driver driver;
  int notices = 0;
};

TYPED_TEST_SUITE_P(ScreenshotSourceContract);

TYPED_TEST_P(ScreenshotSourceContract, ANewCaptureIsAnnouncedAndListedWithItsCreationTime) {
  this->startCounting();
  const double before = this->driver.now();
  const std::string path = this->driver.addCapture("Screenshot from 2026-01-02 10-11-12.png");
  this->driver.settle();
  EXPECT_GE(this->notices, 1);
  const auto shot = this->listed(path);
  ASSERT_TRUE(shot);
  ASSERT_TRUE(shot->created);
  EXPECT_NEAR(*shot->created, before, 5);
}

TYPED_TEST_P(ScreenshotSourceContract, NoNoticeAfterStop) {
  this->startCounting();
  this->driver.source().stop();
  this->driver.addCapture("Screenshot after stop.png");
  this->driver.settle();
  EXPECT_EQ(this->notices, 0);
}

TYPED_TEST_P(ScreenshotSourceContract, EveryCaptureStaysListed) {
  this->startCounting();
  const std::string first = this->driver.addCapture("Screenshot one.png");
  this->driver.settle();
  const std::string second = this->driver.addCapture("Screenshot two.png");
  this->driver.settle();
  EXPECT_TRUE(this->listed(first));
  EXPECT_TRUE(this->listed(second));
}

REGISTER_TYPED_TEST_SUITE_P(ScreenshotSourceContract,
                            ANewCaptureIsAnnouncedAndListedWithItsCreationTime, NoNoticeAfterStop,
                            EveryCaptureStaysListed);

}  // namespace quillmar::contract
