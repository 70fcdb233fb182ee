// WaylandSession: the program's own connection to the Wayland compositor, beside the X11 one the
// panel uses through XWayland. It keeps the list of the compositor's globals (read once at start,
// then kept as the compositor adds and withdraws them) and dispatches the connection's events on
// GLib's main loop; the Wayland services bind what they need from it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gtk/gobject_ptr.h"
#include "gtk/wayland/wayland_ptr.h"

#include <wayland-client.h>

namespace quillmar::gtk {

class WaylandSession {
 public:
  // A session on $WAYLAND_DISPLAY, or none outside Wayland or when the compositor cannot be
  // reached. Blocks for one round trip while the compositor lists its globals.
  static std::unique_ptr<WaylandSession> connect();
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  // The compositor's version of the global named `interface`, if it offers one now.
  std::optional<std::uint32_t> version(const std::string& interface) const;
  // Binds the global of `interface` at the lower of `maxVersion` and the compositor's version;
  // null when it is not offered. The caller owns the returned proxy.
  void* bind(const wl_interface& interface, std::uint32_t maxVersion);
  // The first seat; null when the compositor has none or has withdrawn it.
  wl_seat* seat() const { return seat_.get(); }
  // Sends the requests made so far; call after each group of requests.
  void flush();
  // Waits until the compositor has handled every request sent so far (start-up only).
  void roundtrip();

 private:
  struct Global {
    std::uint32_t name;
    std::string interface;
    std::uint32_t version;
    bool bound = false;  // by one of the services
  };

  explicit WaylandSession(wl_display* display);
  static void announced(void* self, wl_registry*, std::uint32_t name, const char* interface,
                        std::uint32_t version);
  static void removed(void* self, wl_registry*, std::uint32_t name);
  static gboolean readable(gint fd, GIOCondition condition, gpointer self);
  const Global* find(const std::string& interface) const;

  // Declared in the order they were made: destroyed the other way round.
  WaylandPtr<wl_display, wl_display_disconnect> display_;
  WaylandProxyPtr<wl_registry> registry_;
  WaylandProxyPtr<wl_seat> seat_;  // bound at version 1
  std::uint32_t seatName_ = 0;
  std::vector<Global> globals_;
  GSourceId watch_;
};

}  // namespace quillmar::gtk
