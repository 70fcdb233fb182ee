// The screenshot source contract, run against the fake backend.
#include "contract/screenshot_source_contract.h"
#include "fake/fake_platform.h"

namespace quillmar::contract {
namespace {

// The fake learns of captures from the test: a capture is a listed entry and a notice.
struct FakeScreenshotsDriver {
  ScreenshotSource& source() { return shots; }
  std::string addCapture(const std::string& name) {
    const std::string path = "/fake/Pictures/Screenshots/" + name;
    shots.shots.push_back({path, now()});
    shots.notify();
    return path;
  }
  void settle() {}
  double now() { return 1767000000.0; }

  fake::FakeScreenshots shots;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, ScreenshotSourceContract, FakeScreenshotsDriver);

}  // namespace
}  // namespace quillmar::contract
