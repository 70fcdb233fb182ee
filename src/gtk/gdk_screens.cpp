// GdkScreens: GdkMonitor geometry and work areas, the seat's pointer, and press or drag events
// seen by a global GDK event handler.
#include "gtk/gdk_screens.h"

#include <gtk/gtk.h>

#include <cmath>

namespace quillmar::gtk {
namespace {

// Falls back to the first monitor where the display names no primary; null only when there are no
// monitors.
GdkMonitor* primaryMonitor(GdkDisplay* display) {
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (!primary && gdk_display_get_n_monitors(display) > 0)
    primary = gdk_display_get_monitor(display, 0);
  return primary;
}

// GDK's y of the primary monitor's bottom edge: the core's y = 0.
double originY() {
  GdkMonitor* primary = primaryMonitor(gdk_display_get_default());
  if (!primary) return 0;
  GdkRectangle geometry;
  gdk_monitor_get_geometry(primary, &geometry);
  return geometry.y + geometry.height;
}

// Both rectangles go through toGlobal(), which reads the primary monitor's geometry afresh, so a
// changed monitor layout is picked up on the next call.
Screen describe(GdkMonitor* monitor) {
  GdkRectangle geometry, workarea;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &workarea);
  return Screen{toGlobal(geometry), toGlobal(workarea)};
}

// This handler stands in for GTK's own, so it must pass the event on or no widget would receive
// it. The event is noted first, so that currentEvent() already knows of it while widgets handle
// it.
void handleEvent(GdkEvent* event, gpointer screens) {
  static_cast<GdkScreens*>(screens)->noteEvent(event);
  gtk_main_do_event(event);
}

void handleEventPlainly(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

}  // namespace

// The result's y is the rectangle's bottom edge. With a primary monitor 1080 high at y 0, a
// rectangle at y 100 and 200 high gets 1080 - 100 - 200 = 780.
Rect toGlobal(const GdkRectangle& rect) {
  return Rect{static_cast<double>(rect.x), originY() - rect.y - rect.height,
              static_cast<double>(rect.width), static_cast<double>(rect.height)};
}

GdkRectangle fromGlobal(const Rect& rect) {
  return GdkRectangle{static_cast<int>(std::lround(rect.x)),
                      static_cast<int>(std::lround(originY() - rect.y - rect.height)),
                      static_cast<int>(std::lround(rect.width)),
                      static_cast<int>(std::lround(rect.height))};
}

Point pointToGlobal(double x, double y) { return Point{x, originY() - y}; }

std::optional<MouseEvent> mouseEvent(GdkEvent* event) {
  if (!event) return std::nullopt;
  MouseEventType type = MouseEventType::Other;
  double rootX = 0, rootY = 0;
  // Other buttons, releases and motion without the left button stay Other; any other kind of
  // event, double-click events included, gives nullopt.
  if (event->type == GDK_BUTTON_PRESS && event->button.button == 1)
    type = MouseEventType::LeftMouseDown;
  else if (event->type == GDK_MOTION_NOTIFY && (event->motion.state & GDK_BUTTON1_MASK))
    type = MouseEventType::LeftMouseDragged;
  else if (event->type != GDK_BUTTON_PRESS && event->type != GDK_BUTTON_RELEASE &&
           event->type != GDK_MOTION_NOTIFY)
    return std::nullopt;
  if (!gdk_event_get_root_coords(event, &rootX, &rootY) || !event->any.window)
    return MouseEvent{type, {}};
  GdkWindow* toplevel = gdk_window_get_toplevel(event->any.window);
  int originX = 0, originTop = 0;
  gdk_window_get_origin(toplevel, &originX, &originTop);
  double height = gdk_window_get_height(toplevel);
  // With the window's top at 100, its height 400 and the event at root y 150, y becomes 400 - 50 =
  // 350.
  return MouseEvent{type, Point{rootX - originX, height - (rootY - originTop)}};
}

GdkScreens::GdkScreens() { gdk_event_handler_set(handleEvent, this, nullptr); }

// GDK keeps one handler for the process, with a pointer to this object, so it has to be replaced
// before the object goes.
GdkScreens::~GdkScreens() { gdk_event_handler_set(handleEventPlainly, nullptr, nullptr); }

void GdkScreens::noteEvent(GdkEvent* event) {
  if (event->type == GDK_BUTTON_RELEASE && event->button.button == 1) {
    lastDown_.reset();
    return;
  }
  auto mouse = mouseEvent(event);
  // Other events leave the stored press alone; only a left release clears it.
  if (mouse && mouse->type != MouseEventType::Other) lastDown_ = mouse;
}

std::vector<Screen> GdkScreens::screens() {
  GdkDisplay* display = gdk_display_get_default();
  std::vector<Screen> all;
  // The primary monitor first, as the core expects of the main screen.
  GdkMonitor* primary = primaryMonitor(display);
  if (primary) all.push_back(describe(primary));
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    if (monitor != primary) all.push_back(describe(monitor));
  }
  return all;
}

std::optional<Screen> GdkScreens::mainScreen() {
  GdkMonitor* primary = primaryMonitor(gdk_display_get_default());
  if (!primary) return std::nullopt;
  return describe(primary);
}

Point GdkScreens::pointer() {
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  int x = 0, y = 0;
  // Without a seat the position stays at GDK's 0, 0.
  if (seat) gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
  return pointToGlobal(x, y);
}

std::optional<MouseEvent> GdkScreens::currentEvent() {
  // GTK returns a copy that the caller must free, or null outside event dispatch, in which case
  // the stored press or drag answers.
  GdkEvent* event = gtk_get_current_event();
  auto current = mouseEvent(event);
  if (event) gdk_event_free(event);
  if (current && current->type != MouseEventType::Other) return current;
  return lastDown_;
}

}  // namespace quillmar::gtk
