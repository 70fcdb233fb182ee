// Screen captures saved by the desktop, and notice when that list changes. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmar {

struct Screenshot {
  std::optional<std::string> path;
  std::optional<double> created;  // seconds since 1970
  bool complete = true;           // false while its writer is still writing it
};

class ScreenshotSource {
 public:
  virtual ~ScreenshotSource() = default;
  // Starts watching; `changed` runs after the first listing and after every later change.
  virtual void start(std::function<void()> changed) = 0;
  virtual void stop() = 0;
  // Every screen capture currently known, in the source's order.
  virtual std::vector<Screenshot> list() = 0;
};

}  // namespace quillmar
