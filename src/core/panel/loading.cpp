#include <string>

#include "core/app/app.h"

namespace quillmar {

namespace {

constexpr const char* kStartURL = "quillmar://app/index.html";
constexpr double kLoadTimeout = 60;
constexpr double kReadinessWait = 20;
constexpr double kRetryDelay = 1.0;
constexpr int kReloadBudget = 3;

void log(App& app, const std::string& message) {
  app.paths.appendLog(message, app.platform.loop().now());
}

}  // namespace

void App::loadPage() {
  ready = false;
  web->load(kStartURL, kLoadTimeout);
  // Reloads counted by anyone since this load started make this check stand down.
  const int reloadsAtLoad = reloads;
  platform.loop().after(
      kReadinessWait, weakly([reloadsAtLoad](App& app) {
        if (app.ready || reloadsAtLoad >= kReloadBudget || app.reloads != reloadsAtLoad) return;
        app.reloads = reloadsAtLoad + 1;
        log(app, "page not ready, loading again (" + std::to_string(app.reloads) + ")");
        app.loadPage();
      }));
}

void App::pageFailed(const std::string& description) {
  log(*this, "page failed: " + description);
  if (reloads >= kReloadBudget) return;
  ++reloads;
  platform.loop().after(kRetryDelay, weakly([](App& app) { app.loadPage(); }));
}

void App::navigationFailed(const std::string& description) { pageFailed(description); }

void App::contentProcessTerminated() {
  log(*this, "web content stopped, loading again");
  reloads = 0;
  loadPage();
}

bool App::allowNavigation(const NavigationAction& action) {
  if (!action.url) return true;
  return action.scheme == "quillmar";
}

}  // namespace quillmar
