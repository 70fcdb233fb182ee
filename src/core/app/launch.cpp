// Start-up and the orderly shut-down of the status menu's Quit.
#include <memory>
#include <utility>

#include "core/app/app.h"
#include "core/app/command_line.h"
#include "core/bridge/channel.h"
#include "core/storage/files.h"

namespace quillmar {

namespace {

constexpr double kPollInterval = 0.4;
constexpr double kShowDelay = 0.8;
constexpr double kQuitDelay = 0.25;
constexpr double kQuitDeadline = 2.0;  // a page that never answers the flush does not hold Quit

}  // namespace

void App::startStallProbe() {
  const auto figures = platform.application().environment("QUILLMAR_STALL_PROBE");
  if (!figures || figures->empty()) return;
  stallProbe = std::make_unique<StallProbe>(platform.loop(), *figures, [this](long milliseconds) {
    log("stall " + std::to_string(milliseconds) + " ms after " +
        (lastCommand.empty() ? "start" : lastCommand));
  });
}

void App::started(const CommandLine& launch) {
  std::vector<std::string> changes;
  if (const auto refusal = paths.secureFolders(changes)) {
    platform.systemLog().line("Quillmar: " + *refusal);
    platform.application().quit();
    return;
  }
  paths.make();
  for (const auto& change : changes) log(change);
  startStallProbe();
  // The web process starts first: it takes longest to be ready.
  panel.build();
  // Saves cut short by a crash or a kill leave their temporary files behind. Nothing has been
  // saved yet: the first save waits for the page.
  removeStaleTemporaries(paths.data());
  removeStaleTemporaries(paths.images());
  buildStatusItem();
  hotKeys.onOpen = weakly([](App& app) { app.panel.toggle("hotkey"); });
  hotKeys.onNext = weakly([](App& app) { app.channel.emit({{"type", "next"}}); });
  // A desktop that names the shortcuts itself may answer long after "init" carried the table.
  hotKeys.onAssigned = weakly([](App& app) {
    app.channel.emit({{"type", "shortcuts"}, {"shortcuts", app.hotKeys.choices()}});
  });
  // A desktop that asks the user before typing may give a paste up long after it was asked for.
  platform.input().setPasteLostHandler(
      weakly([](App& app) { app.pasteNotSent(app.lastPasteStays); }));
  // A copy is looked at as soon as it has been read. Only a backend that cannot announce copies
  // is polled: elsewhere the program sleeps until the desktop has something to say.
  platform.clipboard().onContentsReady(weakly([](App& app) { app.watcher.poll(); }));
  if (!platform.clipboard().announcesChanges()) {
    platform.loop().every(kPollInterval, weakly([](App& app) { app.watcher.lookAgain(); }));
  }

  observer->launched();
  // A large history takes long to read and check: that happens while the page loads.
  if (!observer->leftAlone().storedHistory) readStateAhead();
  // The first launch has no panel in front to hide: a toggle shows it.
  if (launch.show || launch.toggle) {
    platform.loop().after(kShowDelay, [app = shared_from_this()] { app->panel.show("menu"); });
  }
}

void App::quitApp() {
  Application& application = platform.application();
  if (!channel.ready()) {
    application.quit();
    return;
  }
  // The page gets a moment to send what the flush produced, unless it hangs; the platform
  // outlives the App.
  RunLoop& loop = platform.loop();
  auto end = [&application, ended = std::make_shared<bool>(false)] {
    if (!std::exchange(*ended, true)) application.quit();
  };
  panel.webView()->evaluate(kFlushScript,
                            [&loop, end](std::optional<Json>) { loop.after(kQuitDelay, end); });
  loop.after(kQuitDeadline, end);
}

}  // namespace quillmar
