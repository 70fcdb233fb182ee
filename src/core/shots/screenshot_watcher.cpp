// The screenshot watcher: new screen captures become image clips, past a stored high-water mark.
#include "core/shots/screenshot_watcher.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "core/bridge/values.h"
#include "core/clipboard/image_limits.h"
#include "core/storage/files.h"

namespace quillmar {

namespace {

constexpr const char* kShotsSince = "shotsSince";
constexpr double kFirstLookBack = 600;  // seconds: the first start takes in the last ten minutes
constexpr std::size_t kMostShotsPerPass = 20;

}  // namespace

ScreenshotWatcher::ScreenshotWatcher(Platform& platform, PageChannel& channel, WorkQueue& work,
                                     const Json& settings, Links links)
    : platform_(platform),
      channel_(channel),
      work_(work),
      settings_(settings),
      links_(std::move(links)) {}

// Captures newer than `since`, oldest first; equal times keep the source's order.
std::vector<ScreenshotWatcher::Capture> ScreenshotWatcher::capturesSince(double since) {
  std::vector<Capture> captures;
  for (const Screenshot& shot : platform_.screenshots().list()) {
    if (shot.path && shot.created && *shot.created > since) {
      captures.push_back({*shot.created, *shot.path, shot.complete});
    }
  }
  std::stable_sort(captures.begin(), captures.end(),
                   [](const Capture& a, const Capture& b) { return a.created < b.created; });
  return captures;
}

// Stores one capture off the main loop and announces it; a file that cannot be read or stored is
// passed over.
void ScreenshotWatcher::offer(const Capture& capture) {
  if (isFalse(settings_, "record") || isFalse(settings_, "recordImages")) return;
  const auto format = formatOfFileName(capture.path);
  if (!format) return;
  // The owner stops the queue and waits for the job before the image store goes away.
  work_.add([this, capture, format = *format]() -> WorkQueue::Then {
    const auto content = readWholeFileBytes(capture.path);
    if (!content) return nullptr;
    const auto image = links_.storeImage(*content, format);
    if (!image) return nullptr;
    const Json message{{"type", "clip"},
                       {"img", *image},
                       {"src", ""},
                       {"shot", true},
                       {"at", static_cast<std::int64_t>(capture.created * 1000)}};
    return lifeline_.whileAlive(
        [message](ScreenshotWatcher& self) { self.channel_.emit(message); });
  });
}

void ScreenshotWatcher::sync(bool on) {
  if (links_.leftAlone()) return;
  Defaults& defaults = platform_.defaults();
  if (on) {
    if (watching_) return;
    if (defaults.number(kShotsSince).value_or(0) == 0) {
      defaults.setNumber(kShotsSince, platform_.loop().now() - kFirstLookBack);
    }
    platform_.screenshots().start(
        lifeline_.whileAlive([](ScreenshotWatcher& self) { self.capturesChanged(); }));
    watching_ = true;
  } else if (watching_) {
    platform_.screenshots().stop();
    watching_ = false;
    offered_.clear();
    defaults.remove(kShotsSince);
  }
}

void ScreenshotWatcher::capturesChanged() {
  if (!watching_) return;
  Defaults& defaults = platform_.defaults();
  double since = defaults.number(kShotsSince).value_or(0);
  const auto captures = capturesSince(since);
  if (captures.empty()) return;

  // The mark passes every capture taken, stored or not, so none is tried again; it stops before
  // one still being written, which is offered once complete. Captures after it are offered at
  // once and remembered until the mark passes them.
  bool unfinishedBefore = false;
  const auto newest = captures.end() - std::min(captures.size(), kMostShotsPerPass);
  for (auto capture = newest; capture != captures.end(); ++capture) {
    if (!capture->complete) {
      unfinishedBefore = true;
      continue;
    }
    if (offered_.insert(capture->path).second) offer(*capture);
    if (!unfinishedBefore) {
      since = std::max(since, capture->created);
      offered_.erase(capture->path);
    }
  }
  defaults.setNumber(kShotsSince, since);
}

}  // namespace quillmar
