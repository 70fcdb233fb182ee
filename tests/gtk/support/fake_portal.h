// The fake desktop portal (support/fake_portal.py) run for one test on the test's private
// session bus, with what it logged; and a fixture with a scratch folder for portal tests.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "gtk/gobject_ptr.h"

namespace quillmar::gtk::testing {

class FakePortal {
 public:
  // Owns the portal's name until destroyed; `options` are fake_portal.py's ("--refuse", "--kde",
  // "--version1"), to behave as a given desktop's portal does.
  explicit FakePortal(const std::filesystem::path& log, std::vector<std::string> options = {});
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  // The logged calls of one method ("ready" for the start-up line), oldest first.
  std::vector<nlohmann::json> calls(const std::string& method) const;
  // The (key code, state) pairs of NotifyKeyboardKeycode, in order.
  std::vector<std::pair<int, int>> keys() const;
  // Calls a test-only method of the portal, which stands for the desktop or its user.
  static void asDesktop(const char* method, GVariant* parameters);

 private:
  std::filesystem::path log_;
  GSourceId tick_;
  GPid pid_ = 0;
};

class PortalTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path log() const { return folder_ / "portal-log"; }

  std::filesystem::path folder_;
};

}  // namespace quillmar::gtk::testing
