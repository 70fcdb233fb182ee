// The screenshot watcher: new screen captures become image clips, past a high-water mark kept in
// the defaults so that a capture is offered once across restarts.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/app/lifeline.h"
#include "core/app/work_queue.h"
#include "core/bridge/channel.h"
#include "platform/platform.h"

namespace quillmar {

class ScreenshotWatcher {
 public:
  // What the watcher asks of the rest of the program.
  struct Links {
    // Main thread: the run leaves the desktop alone, so the watch is neither started nor stopped.
    std::function<bool()> leftAlone;
    // Thread-safe: stores a capture's content as an image, describing it; none when it cannot.
    std::function<std::optional<Json>(const Bytes&, ImageFormat)> storeImage;
  };

  // `settings` is the page's settings record, read for every capture ("record", "recordImages").
  // Captures are stored on `work`, in order with the rest of what ends in a message to the page.
  ScreenshotWatcher(Platform& platform, PageChannel& channel, WorkQueue& work, const Json& settings,
                    Links links);
  ScreenshotWatcher(const ScreenshotWatcher&) = delete;
  ScreenshotWatcher& operator=(const ScreenshotWatcher&) = delete;

  // Starts or stops watching the screenshot source; stopping forgets the mark.
  void sync(bool on);
  // Offers the captures past the mark; nothing while not watching.
  void capturesChanged();

  bool watching() const { return watching_; }
  // Captures already offered that the mark has not passed yet.
  std::size_t offeredAheadOfMark() const { return offered_.size(); }

 private:
  struct Capture {
    double created;  // seconds since 1970
    std::string path;
    bool complete;
  };

  std::vector<Capture> capturesSince(double since);
  void offer(const Capture& capture);

  Platform& platform_;
  PageChannel& channel_;
  WorkQueue& work_;
  const Json& settings_;
  Links links_;
  bool watching_ = false;
  std::set<std::string> offered_;
  Lifeline<ScreenshotWatcher> lifeline_{*this};  // for the delayed work
};

}  // namespace quillmar
