// Showing, hiding and placing the panel, what the panel's own window events mean, and the tick
// that runs while it is shown.
#include <algorithm>
#include <optional>
#include <utility>

#include "core/panel/panel_host.h"

namespace quillmar {

namespace {

constexpr double kScreenMargin = 24;
constexpr double kTrayInset = 8;
constexpr double kTrayGap = 6;
constexpr double kCentreLift = 0.06;
constexpr double kTickInterval = 10.0;
constexpr double kResizeSettle = 0.5;  // seconds without a resize before the size is stored
// A panel hidden this long is likely to stay hidden: the memory freed while it was shown goes
// back to the system.
constexpr double kReleaseAfterHidden = 60;

// The pointer test of a y-up desktop: the left and top edges belong to the screen, the right and
// bottom ones to its neighbours, so every pixel row of the top edge counts as on the screen.
bool pointerOnScreen(Point p, const Rect& frame) {
  return p.x >= frame.minX() && p.x < frame.maxX() && p.y > frame.minY() && p.y <= frame.maxY();
}

std::optional<Screen> screenUnderPointer(Screens& screens) {
  const Point pointer = screens.pointer();
  const auto all = screens.screens();
  for (const auto& screen : all) {
    if (pointerOnScreen(pointer, screen.frame)) return screen;
  }
  if (auto main = screens.mainScreen()) return main;
  if (!all.empty()) return all.front();
  return std::nullopt;
}

bool settingIsString(const Json& settings, const char* key, const char* value) {
  const auto found = settings.find(key);
  return found != settings.end() && found->is_string() && *found == value;
}

bool settingIsFalse(const Json& settings, const char* key) {
  const auto found = settings.find(key);
  return found != settings.end() && found->is_boolean() && !found->get<bool>();
}

// The panel's origin in the corner where the tray sits, found from the room the desktop's own
// panel takes from the screen: the right end of a top or bottom panel, the lower end of a side
// panel. None when no panel takes room.
std::optional<Point> trayCorner(const Screen& screen, double w, double h) {
  const Rect& all = screen.frame;
  const Rect& vf = screen.visibleFrame;
  if (vf.maxY() < all.maxY()) return Point{vf.maxX() - w - kTrayInset, vf.maxY() - h - kTrayGap};
  if (vf.minY() > all.minY()) return Point{vf.maxX() - w - kTrayInset, vf.minY() + kTrayGap};
  if (vf.minX() > all.minX()) return Point{vf.minX() + kTrayGap, vf.minY() + kTrayInset};
  if (vf.maxX() < all.maxX()) return Point{vf.maxX() - w - kTrayGap, vf.minY() + kTrayInset};
  return std::nullopt;
}

}  // namespace

void PanelHost::show(const std::string& reason, const std::optional<std::string>& view) {
  // A copy whose notice went missing is found at the latest when the user comes to look.
  links_.showing();
  startTicking();
  place();
  platform_.application().unhide();
  platform_.application().activate();
  window_->present();
  window_->focusWebView();
  channel_.emit({{"type", "ax"}, {"ok", platform_.input().isTrusted()}});
  Json shown{{"type", "show"}, {"reason", reason}};
  if (view) shown["view"] = *view;
  channel_.emit(shown);
}

void PanelHost::toggle(const std::string& reason) {
  if (window_->isVisible() && window_->hasFocus()) {
    hide();
  } else {
    show(reason);
  }
}

void PanelHost::place() {
  const auto screen = screenUnderPointer(platform_.screens());
  if (!screen) return;
  const Rect vf = screen->visibleFrame;
  const Rect pf = window_->frame();
  // The panel only ever shrinks here, to fit the screen.
  const double w = std::min(vf.width - kScreenMargin, pf.width);
  const double h = std::min(vf.height - kScreenMargin, pf.height);

  const bool nearTray = settingIsString(settings_, "position", "menubar");
  const auto button = nearTray ? links_.trayButton() : std::nullopt;
  const auto corner = nearTray ? trayCorner(*screen, w, h) : std::nullopt;
  if (button) {
    // Right edges aligned with the tray item, kept inside the visible frame; the right inset wins.
    const double x =
        std::min(vf.maxX() - w - kTrayInset, std::max(vf.minX() + kTrayInset, button->maxX() - w));
    window_->setFrame({x, vf.maxY() - h - kTrayGap, w, h});
  } else if (corner) {
    window_->setFrame({corner->x, corner->y, w, h});
  } else {
    const double y = vf.midY() - h * 0.5 + vf.height * kCentreLift;
    window_->setFrame({vf.midX() - w * 0.5, y, w, h});
  }
}

void PanelHost::hide() {
  hideWindow();
  if (platform_.application().isActive()) platform_.application().hide();
}

// A resize by the user comes as a stream of window events: the size is stored once, when the
// stream has stopped.
void PanelHost::panelResized() {
  const int resize = ++resizes_;
  platform_.loop().after(kResizeSettle, lifeline_.whileAlive([resize](PanelHost& host) {
    if (resize != host.resizes_) return;
    const Rect frame = host.window_->frame();
    host.platform_.defaults().setNumbers({{"winW", frame.width}, {"winH", frame.height}});
  }));
}

void PanelHost::panelLostFocus() {
  if (links_.staysUp()) return;  // a board file panel is open, or the self-check keeps it up
  if (settingIsFalse(settings_, "hideOnBlur")) return;
  if (window_->hasOpenDialog()) return;
  hideWindow();
}

// One timer per hide and none while hidden: a show or a later hide in the meantime stands it
// down.
void PanelHost::hideWindow() {
  window_->hide();
  stopTicking();
  const int hidden = ++hides_;
  platform_.loop().after(kReleaseAfterHidden, lifeline_.whileAlive([hidden](PanelHost& host) {
    if (hidden != host.hides_ || host.window_->isVisible()) return;
    host.platform_.application().releaseMemory();
  }));
}

// Ticks only refresh what the panel shows, and the page redraws on every show: while the panel
// is hidden there is no timer at all, so neither process wakes up for them.
void PanelHost::startTicking() {
  if (tickTimer_) return;
  tickTimer_ = platform_.loop().every(kTickInterval, lifeline_.whileAlive([](PanelHost& host) {
    if (host.window_->isVisible()) {
      host.channel_.emit({{"type", "tick"}});
    } else {
      host.stopTicking();  // hidden by the desktop, not by us
    }
  }));
}

void PanelHost::stopTicking() {
  if (tickTimer_) platform_.loop().cancel(std::exchange(tickTimer_, 0));
}

}  // namespace quillmar
