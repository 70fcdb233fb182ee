// GdkScreens: monitors, the pointer and the mouse event being handled, in the core's global
// coordinates (origin at the bottom left of the primary monitor, y growing upwards).
#pragma once

#include <gdk/gdk.h>

#include <optional>

#include "platform/screens.h"

namespace quillmar::gtk {

class GdkScreens : public Screens {
 public:
  // Watches the process's events, so that a press or drag in a window can be read back while a
  // command that it started is handled.
  GdkScreens();
  ~GdkScreens() override;
  GdkScreens(const GdkScreens&) = delete;
  GdkScreens& operator=(const GdkScreens&) = delete;

  std::vector<Screen> screens() override;
  std::optional<Screen> mainScreen() override;
  Point pointer() override;
  // The event GTK is dispatching now if it is a press or drag, else the last left-button press
  // or drag while the button is still down.
  std::optional<MouseEvent> currentEvent() override;

  void noteEvent(GdkEvent* event);

 private:
  std::optional<MouseEvent> lastDown_;
};

// Conversions between GDK's coordinates (y down, origin at the top left of the whole screen)
// and the core's. Shared with the panel.
Rect toGlobal(const GdkRectangle& rect);
GdkRectangle fromGlobal(const Rect& rect);
Point pointToGlobal(double x, double y);
// A mouse event as the core sees it: left press, left drag or other, with its position in the
// window counted from the window's bottom left.
std::optional<MouseEvent> mouseEvent(GdkEvent* event);

}  // namespace quillmar::gtk
