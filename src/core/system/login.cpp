// Starting at login, and watching for the permission to send the paste keystroke.
#include <memory>

#include "core/app/app.h"

namespace quillmar {

namespace {

constexpr double kPermissionCheckInterval = 1.5;  // seconds
constexpr int kPermissionLastCheck = 80;          // the watch ends after the check past this one

// One "askPermission" request: its timer and how often it has looked.
struct PermissionWatch {
  RunLoop::TimerId timer = 0;
  int checks = 0;
};

}  // namespace

void App::setLogin(bool on) {
  if (observer->leftAlone().desktop) return;
  LoginItem& item = platform.loginItem();
  // A change is only asked for when the item differs, so an item waiting for the user's
  // approval counts as not enabled.
  if (item.isEnabled() == on) return;
  const auto failure = on ? item.enable() : item.disable();
  if (failure) platform.systemLog().line("Quillmar login item: " + *failure);
}

void App::askPermission() {
  InputSynth& input = platform.input();
  if (!input.isTrusted()) input.requestPermission();

  RunLoop& loop = platform.loop();
  auto watch = std::make_shared<PermissionWatch>();
  watch->timer = loop.every(kPermissionCheckInterval, [weak = weak_from_this(), &loop, watch] {
    auto app = weak.lock();
    if (!app) {
      loop.cancel(watch->timer);
      return;
    }
    ++watch->checks;
    if (app->platform.input().isTrusted()) {
      loop.cancel(watch->timer);
      app->channel.emit({{"type", "ax"}, {"ok", true}});
    } else if (watch->checks > kPermissionLastCheck) {
      loop.cancel(watch->timer);
    }
  });
}

}  // namespace quillmar
