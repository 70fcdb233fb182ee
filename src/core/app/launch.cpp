// Start-up and the orderly shut-down of the status menu's Quit.
#include <memory>
#include <utility>

#include "core/app/app.h"
#include "core/app/command_line.h"
#include "core/bridge/channel.h"
#include "core/selfcheck/self_test.h"
#include "core/storage/files.h"

namespace quillmar {

namespace {

constexpr double kPollInterval = 0.4;
constexpr double kTickInterval = 10.0;
constexpr double kShowDelay = 0.8;
constexpr double kQuitDelay = 0.25;
constexpr double kQuitDeadline = 2.0;  // a page that never answers the flush does not hold Quit

// Ticks only refresh what the panel shows, and the page redraws on every show: the page of a
// hidden panel is left asleep.
void tick(App& app) {
  if (app.panel->isVisible()) app.emit({{"type", "tick"}});
}

}  // namespace

void App::startStallProbe() {
  const auto figures = platform.application().environment("QUILLMAR_STALL_PROBE");
  if (!figures || figures->empty()) return;
  stallProbe = std::make_unique<StallProbe>(platform.loop(), *figures, [this](long milliseconds) {
    log("stall " + std::to_string(milliseconds) + " ms after " +
        (lastCommand.empty() ? "start" : lastCommand));
  });
}

void App::applicationDidFinishLaunching() {
  std::vector<std::string> changes;
  if (const auto refusal = paths.secureFolders(changes)) {
    platform.systemLog().line("Quillmar: " + *refusal);
    platform.application().terminate();
    return;
  }
  paths.make();
  for (const auto& change : changes) log(change);
  // Saves cut short by a crash or a kill leave their temporary files behind.
  removeStaleTemporaries(paths.data());
  removeStaleTemporaries(paths.images());
  startStallProbe();
  buildPanel();
  buildStatusItem();
  hotKeys.onOpen = weakly([](App& app) { app.toggle("hotkey"); });
  hotKeys.onNext = weakly([](App& app) { app.emit({{"type", "next"}}); });
  // A desktop that names the shortcuts itself may answer long after "init" carried the table.
  hotKeys.onAssigned = weakly([](App& app) {
    app.emit({{"type", "shortcuts"}, {"shortcuts", app.hotKeys.choices()}});
  });
  // A desktop that asks the user before typing may give a paste up long after it was asked for.
  platform.input().setPasteLostHandler(
      weakly([](App& app) { app.pasteNotSent(app.lastPasteStays); }));
  // A copy is looked at as soon as it has been read; the timer catches whatever a backend
  // cannot announce.
  platform.pasteboard().onContentsReady(weakly([](App& app) { app.poll(); }));
  platform.loop().every(kPollInterval, weakly([](App& app) { app.poll(); }));
  platform.loop().every(kTickInterval, weakly(tick));

  const CommandLine line = parseCommandLine(platform.application().arguments());
  if (line.selfTest) selfTest = std::make_unique<SelfTest>(*this, line.selfTestResult);
  // A large history takes long to read and check: that happens while the page loads.
  if (!selfTest) readStateAhead();
  // The first launch has no panel in front to hide: a toggle shows it.
  if (line.show || line.toggle) {
    platform.loop().after(kShowDelay, [app = shared_from_this()] { app->show("menu"); });
  }
}

void App::quitApp() {
  Application& application = platform.application();
  if (!ready) {
    application.terminate();
    return;
  }
  // The page gets a moment to send what the flush produced, unless it hangs; the platform
  // outlives the App.
  RunLoop& loop = platform.loop();
  auto end = [&application, ended = std::make_shared<bool>(false)] {
    if (!std::exchange(*ended, true)) application.terminate();
  };
  web->evaluate(kFlushScript, [&loop, end](std::optional<Json>) { loop.after(kQuitDelay, end); });
  loop.after(kQuitDeadline, end);
}

}  // namespace quillmar
