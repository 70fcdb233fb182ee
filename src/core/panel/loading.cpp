// Loading the page and recovering from failures: reloads within a budget that a steady page
// earns back, a pause that grows between restarts of a crashing web process, and navigation kept
// inside the private scheme.
#include <algorithm>
#include <string>

#include "core/panel/panel_host.h"

namespace quillmar {

namespace {

constexpr const char* kStartURL = "quillmar://app/index.html";
constexpr double kLoadTimeout = 60;
constexpr double kReadinessWait = 20;
constexpr double kRetryDelay = 1.0;
constexpr int kReloadBudget = 3;
// A load that is still up and ready this long after it started earns the budgets back.
constexpr double kSteadyTime = 60;
constexpr double kLongestCrashPause = 60;

}  // namespace

void PanelHost::loadPage() {
  channel_.stopDelivering();
  window_->webView().load(kStartURL, kLoadTimeout);
  const int load = ++pageLoads_;
  // Reloads counted by anyone since this load started, or the end of its web process, make this
  // check stand down.
  const int reloadsAtLoad = reloads_;
  platform_.loop().after(
      kReadinessWait, lifeline_.whileAlive([load, reloadsAtLoad](PanelHost& host) {
        if (host.channel_.ready() || host.pageLoads_ != load || reloadsAtLoad >= kReloadBudget ||
            host.reloads_ != reloadsAtLoad) {
          return;
        }
        host.reloads_ = reloadsAtLoad + 1;
        host.links_.log("page not ready, loading again (" + std::to_string(host.reloads_) + ")");
        host.loadPage();
      }));
  platform_.loop().after(kSteadyTime, lifeline_.whileAlive([load](PanelHost& host) {
    if (host.pageLoads_ != load || !host.channel_.ready()) return;
    host.reloads_ = 0;
    host.crashPause_ = kFirstCrashPause;
  }));
}

void PanelHost::pageFailed(const std::string& description) {
  links_.log("page failed: " + description);
  if (reloads_ >= kReloadBudget) return;
  ++reloads_;
  platform_.loop().after(kRetryDelay,
                         lifeline_.whileAlive([](PanelHost& host) { host.loadPage(); }));
}

void PanelHost::navigationFailed(const std::string& description) { pageFailed(description); }

void PanelHost::contentProcessTerminated() {
  // Messages wait for the next page instead of going to one that is gone.
  channel_.stopDelivering();
  const int ended = ++pageLoads_;  // the checks of the ended load stand down
  const double pause = crashPause_;
  crashPause_ = std::min(crashPause_ * 2, kLongestCrashPause);
  links_.log("web content stopped, loading again in " + std::to_string(int(pause)) + " s");
  reloads_ = 0;
  platform_.loop().after(pause, lifeline_.whileAlive([ended](PanelHost& host) {
    if (host.pageLoads_ == ended) host.loadPage();
  }));
}

bool PanelHost::allowNavigation(const NavigationAction& action) {
  if (!action.url) return true;
  return action.scheme == "quillmar";
}

}  // namespace quillmar
