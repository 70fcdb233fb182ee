// WaylandSession on libwayland-client: the display's descriptor is watched by GLib; every event
// that arrives is dispatched there, on the main thread, so no Wayland callback runs elsewhere.
#include "gtk/wayland/wayland_session.h"

#include <glib-unix.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>

namespace quillmar::gtk {

std::unique_ptr<WaylandSession> WaylandSession::connect() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return nullptr;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    g_warning("cannot reach the Wayland compositor on %s: using the X11 services only", name);
    return nullptr;
  }
  return std::unique_ptr<WaylandSession>(new WaylandSession(display));
}

WaylandSession::WaylandSession(wl_display* display) : display_(display) {
  static const wl_registry_listener listener{announced, removed};
  registry_.reset(wl_display_get_registry(display_.get()));
  wl_registry_add_listener(registry_.get(), &listener, this);
  wl_display_roundtrip(display_.get());
  seat_.reset(static_cast<wl_seat*>(bind(wl_seat_interface, 1)));
  if (const Global* seat = find(wl_seat_interface.name)) seatName_ = seat->name;
  watch_ = GSourceId(g_unix_fd_add(wl_display_get_fd(display_.get()),
                                   GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), readable, this));
}

// The proxies go before the connection (the members' order); the watch before either.
WaylandSession::~WaylandSession() { watch_.clear(); }

void WaylandSession::announced(void* self, wl_registry*, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
  static_cast<WaylandSession*>(self)->globals_.push_back({name, interface, version});
}

// A withdrawn global can no longer be bound. One a service holds keeps working as far as the
// compositor lets it (it ends the objects or sends their "finished" events); the seat is let go so
// that no later service uses it.
void WaylandSession::removed(void* self, wl_registry*, std::uint32_t name) {
  auto& session = *static_cast<WaylandSession*>(self);
  auto gone = std::ranges::find(session.globals_, name, &Global::name);
  if (gone == session.globals_.end()) return;
  if (gone->bound) g_message("the Wayland compositor withdrew %s", gone->interface.c_str());
  if (name == session.seatName_) session.seat_.reset();
  session.globals_.erase(gone);
}

const WaylandSession::Global* WaylandSession::find(const std::string& interface) const {
  auto found = std::ranges::find(globals_, interface, &Global::interface);
  return found == globals_.end() ? nullptr : &*found;
}

std::optional<std::uint32_t> WaylandSession::version(const std::string& interface) const {
  const Global* global = find(interface);
  if (!global) return std::nullopt;
  return global->version;
}

void* WaylandSession::bind(const wl_interface& interface, std::uint32_t maxVersion) {
  auto global = std::ranges::find(globals_, std::string(interface.name), &Global::interface);
  if (global == globals_.end()) return nullptr;
  global->bound = true;
  return wl_registry_bind(registry_.get(), global->name, &interface,
                          std::min(maxVersion, global->version));
}

void WaylandSession::flush() { wl_display_flush(display_.get()); }

void WaylandSession::roundtrip() { wl_display_roundtrip(display_.get()); }

gboolean WaylandSession::readable(gint, GIOCondition condition, gpointer self) {
  auto* session = static_cast<WaylandSession*>(self);
  // The descriptor is readable, so reading does not wait.
  if ((condition & G_IO_IN) && wl_display_dispatch(session->display_.get()) >= 0) {
    session->flush();  // requests made by the handlers
    return G_SOURCE_CONTINUE;
  }
  g_warning("the connection to the Wayland compositor was lost: Wayland services stop");
  session->watch_.released();
  return G_SOURCE_REMOVE;
}

}  // namespace quillmar::gtk
