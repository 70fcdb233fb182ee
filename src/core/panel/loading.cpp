// Loading the page and recovering from failures: reloads within a budget that a steady page
// earns back, a pause that grows between restarts of a crashing web process, and navigation kept
// inside the private scheme.
#include <algorithm>
#include <string>

#include "core/app/app.h"
#include "core/bridge/channel.h"

namespace quillmar {

namespace {

constexpr const char* kStartURL = "quillmar://app/index.html";
constexpr double kLoadTimeout = 60;
constexpr double kReadinessWait = 20;
constexpr double kRetryDelay = 1.0;
constexpr int kReloadBudget = 3;
// A load that is still up and ready this long after it started earns the budgets back.
constexpr double kSteadyTime = 60;
// The pause before reloading after the web process ended: doubled for every further crash.
constexpr double kFirstCrashPause = 1;
constexpr double kLongestCrashPause = 60;

}  // namespace

void App::loadPage() {
  channel.stopDelivering();
  web->load(kStartURL, kLoadTimeout);
  const int load = ++pageLoads;
  // Reloads counted by anyone since this load started, or the end of its web process, make this
  // check stand down.
  const int reloadsAtLoad = reloads;
  platform.loop().after(
      kReadinessWait, weakly([load, reloadsAtLoad](App& app) {
        if (app.channel.ready() || app.pageLoads != load || reloadsAtLoad >= kReloadBudget ||
            app.reloads != reloadsAtLoad) {
          return;
        }
        app.reloads = reloadsAtLoad + 1;
        app.log("page not ready, loading again (" + std::to_string(app.reloads) + ")");
        app.loadPage();
      }));
  platform.loop().after(kSteadyTime, weakly([load](App& app) {
                          if (app.pageLoads != load || !app.channel.ready()) return;
                          app.reloads = 0;
                          app.crashPause = kFirstCrashPause;
                        }));
}

void App::pageFailed(const std::string& description) {
  log("page failed: " + description);
  if (reloads >= kReloadBudget) return;
  ++reloads;
  platform.loop().after(kRetryDelay, weakly([](App& app) { app.loadPage(); }));
}

void App::navigationFailed(const std::string& description) { pageFailed(description); }

void App::contentProcessTerminated() {
  channel.stopDelivering();  // messages wait for the next page instead of going to one that is gone
  const int ended = ++pageLoads;  // the checks of the ended load stand down
  const double pause = crashPause;
  crashPause = std::min(crashPause * 2, kLongestCrashPause);
  log("web content stopped, loading again in " + std::to_string(int(pause)) + " s");
  reloads = 0;
  platform.loop().after(pause, weakly([ended](App& app) {
                          if (app.pageLoads == ended) app.loadPage();
                        }));
}

bool App::allowNavigation(const NavigationAction& action) {
  if (!action.url) return true;
  return action.scheme == "quillmar";
}

}  // namespace quillmar
