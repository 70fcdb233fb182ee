// The screenshot watcher: new screen captures become image clips, past a stored high-water mark.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "core/bridge/values.h"
#include "core/clipboard/image_limits.h"
#include "core/storage/files.h"

namespace quillmar {

namespace {

constexpr const char* kShotsSince = "shotsSince";
constexpr double kFirstLookBack = 600;  // seconds: the first start takes in the last ten minutes
constexpr std::size_t kMostShotsPerPass = 20;

struct Candidate {
  double created;  // seconds since 1970
  std::string path;
  bool complete;
};

// Captures newer than `since`, oldest first; equal times keep the source's order.
std::vector<Candidate> newCaptures(ScreenshotSource& source, double since) {
  std::vector<Candidate> candidates;
  for (const Screenshot& shot : source.list()) {
    if (shot.path && shot.created && *shot.created > since) {
      candidates.push_back({*shot.created, *shot.path, shot.complete});
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.created < b.created; });
  return candidates;
}

// Stores one capture off the main loop and announces it; a file that cannot be read or stored is
// passed over.
void offerCapture(App& app, const Candidate& capture) {
  if (isFalse(app.settings, "record") || isFalse(app.settings, "recordImages")) return;
  const auto format = formatOfFileName(capture.path);
  if (!format) return;
  // ~App stops the queue and waits for the job, so `app` outlives it.
  app.work.add([&app, capture, format = *format]() -> WorkQueue::Then {
    const auto content = readWholeFileBytes(capture.path);
    if (!content) return nullptr;
    const auto image = app.saveImage(*content, format);
    if (!image) return nullptr;
    const Json message{{"type", "clip"},
                       {"img", *image},
                       {"src", ""},
                       {"shot", true},
                       {"at", static_cast<std::int64_t>(capture.created * 1000)}};
    return app.weakly([message](App& app) { app.channel.emit(message); });
  });
}

}  // namespace

void App::syncShots(bool on) {
  if (observer->leftAlone().desktop) return;
  Defaults& defaults = platform.defaults();
  if (on) {
    if (shotQuery) return;
    if (defaults.number(kShotsSince).value_or(0) == 0) {
      defaults.setNumber(kShotsSince, platform.loop().now() - kFirstLookBack);
    }
    platform.screenshots().start(weakly([](App& app) { app.shotsChanged(); }));
    shotQuery = true;
  } else if (shotQuery) {
    platform.screenshots().stop();
    shotQuery = false;
    shotsOffered.clear();
    defaults.remove(kShotsSince);
  }
}

void App::shotsChanged() {
  if (!shotQuery) return;
  Defaults& defaults = platform.defaults();
  double since = defaults.number(kShotsSince).value_or(0);
  const auto candidates = newCaptures(platform.screenshots(), since);
  if (candidates.empty()) return;

  // The mark passes every capture taken, stored or not, so none is tried again; it stops before
  // one still being written, which is offered once complete. Captures after it are offered at
  // once and remembered until the mark passes them.
  bool unfinishedBefore = false;
  const auto newest = candidates.end() - std::min(candidates.size(), kMostShotsPerPass);
  for (auto capture = newest; capture != candidates.end(); ++capture) {
    if (!capture->complete) {
      unfinishedBefore = true;
      continue;
    }
    if (shotsOffered.insert(capture->path).second) offerCapture(*this, *capture);
    if (!unfinishedBefore) {
      since = std::max(since, capture->created);
      shotsOffered.erase(capture->path);
    }
  }
  defaults.setNumber(kShotsSince, since);
}

}  // namespace quillmar
