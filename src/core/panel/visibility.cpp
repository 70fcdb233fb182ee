// Showing, placing and hiding the panel, and remembering its size.
#include <algorithm>
#include <optional>

#include "core/app/app.h"

namespace quillmar {

namespace {

constexpr double kScreenMargin = 24;
constexpr double kTrayInset = 8;
constexpr double kTrayGap = 6;
constexpr double kCentreLift = 0.06;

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

}  // namespace

void App::show(const std::string& reason, const std::optional<std::string>& view) {
  placePanel();
  platform.application().unhide();
  platform.application().activate();
  panel->makeKeyAndOrderFront();
  panel->focusWebView();
  emit({{"type", "ax"}, {"ok", platform.input().isTrusted()}});
  Json shown{{"type", "show"}, {"reason", reason}};
  if (view) shown["view"] = *view;
  emit(shown);
}

void App::toggle(const std::string& reason) {
  if (panel->isVisible() && panel->isKey()) {
    hide();
  } else {
    show(reason);
  }
}

void App::placePanel() {
  const auto screen = screenUnderPointer(platform.screens());
  if (!screen) return;
  const Rect vf = screen->visibleFrame;
  const Rect pf = panel->frame();
  // The panel only ever shrinks here, to fit the screen.
  const double w = std::min(vf.width - kScreenMargin, pf.width);
  const double h = std::min(vf.height - kScreenMargin, pf.height);

  const auto button = status && settingIsString(settings, "position", "menubar")
                          ? status->buttonFrame()
                          : std::nullopt;
  if (button) {
    // Right edges aligned with the tray item, kept inside the visible frame; the right inset wins.
    const double x =
        std::min(vf.maxX() - w - kTrayInset, std::max(vf.minX() + kTrayInset, button->maxX() - w));
    panel->setFrame({x, vf.maxY() - h - kTrayGap, w, h});
  } else {
    const double y = vf.midY() - h * 0.5 + vf.height * kCentreLift;
    panel->setFrame({vf.midX() - w * 0.5, y, w, h});
  }
}

void App::hide() {
  panel->orderOut();
  if (platform.application().isActive()) platform.application().hide();
}

void App::panelDidResize() {
  const Rect frame = panel->frame();
  platform.defaults().setNumber("winW", frame.width);
  platform.defaults().setNumber("winH", frame.height);
}

void App::panelDidResignKey() {
  if (busy) return;  // a board file panel is open
  if (settingIsFalse(settings, "hideOnBlur")) return;
  if (panel->hasAttachedSheet()) return;
  if (selfTest) return;  // the self-check drives the panel itself
  panel->orderOut();
}

}  // namespace quillmar
