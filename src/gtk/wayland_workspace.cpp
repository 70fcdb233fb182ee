// ToplevelWorkspace on zwlr_foreign_toplevel_manager_v1: each toplevel's app id and activated
// state, applied when the compositor marks a batch of changes done.
#include "gtk/wayland_workspace.h"

#include <gio/gdesktopappinfo.h>
#include <wayland-client.h>

#include <algorithm>

#include "gtk/gobject_ptr.h"
#include "gtk/wayland_session.h"
#include "gtk/x11_workspace.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace quillmar::gtk {
namespace {

// Turns the compositor's foreign-toplevel events into answers about the frontmost and the running
// applications. The manager's listener passes each new handle to listen(), and the handle's own
// events then fill pending fields that its done event copies into the ones the queries read. All
// callbacks receive the workspace as their data pointer and share its toplevels map, so the object
// must stay at one address while the listeners are attached. Everything else is handed to the X11
// workspace.
ToplevelWorkspace& workspaceOf(void* data) { return *static_cast<ToplevelWorkspace*>(data); }

bool hasActivated(wl_array* states) {
  // The array's size is in bytes: 8 bytes hold two 32-bit states, so end is begin + 2. An empty
  // array gives begin == end and counts as not activated.
  const auto* begin = static_cast<const std::uint32_t*>(states->data);
  const auto* end = begin + states->size / sizeof(std::uint32_t);
  return std::find(begin, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != end;
}

// The slots are matched by position, so they must keep the protocol's event order. Unused events
// still need an empty function, because libwayland aborts when an event meets a null slot.
const zwlr_foreign_toplevel_handle_v1_listener kHandleListener{
    [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},  // title
    [](void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId) {
      workspaceOf(data).toplevels[handle].pendingAppId = appId;
    },
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},  // output_enter
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},  // output_leave
    [](void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
      workspaceOf(data).toplevels[handle].pendingActivated = hasActivated(states);
    },
    [](void* data, zwlr_foreign_toplevel_handle_v1* handle) {  // done
      auto& toplevel = workspaceOf(data).toplevels[handle];
      // The pending values stay after the copy, so a batch that changes only the state keeps the
      // app id received earlier.
      toplevel.appId = toplevel.pendingAppId;
      toplevel.activated = toplevel.pendingActivated;
    },
    [](void* data, zwlr_foreign_toplevel_handle_v1* handle) { workspaceOf(data).closed(handle); },
    [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},  // parent
};

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener{
    [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
      workspaceOf(data).listen(handle);
    },
    [](void*, zwlr_foreign_toplevel_manager_v1*) {},  // finished
};

}  // namespace

std::string applicationName(const std::string& appId) {
  // The lookup wants the file name of the entry: "firefox" is sought as "firefox.desktop". A null
  // result falls through to the id.
  GObjectPtr<GDesktopAppInfo> entry(g_desktop_app_info_new((appId + ".desktop").c_str()));
  if (entry) {
    const char* name = g_app_info_get_name(G_APP_INFO(entry.get()));
    // The string belongs to the entry, so it is copied into the result before the entry is
    // released.
    if (name && *name) return name;
  }
  return appId;
}

std::unique_ptr<ToplevelWorkspace> ToplevelWorkspace::create(WaylandSession& session,
                                                             X11Workspace& x11) {
  auto* manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
      session.bind(zwlr_foreign_toplevel_manager_v1_interface, 3));
  if (!manager) return nullptr;
  std::unique_ptr<ToplevelWorkspace> workspace(new ToplevelWorkspace(session, manager, x11));
  // The listener was attached in the constructor, so the handles announced during this wait are
  // already recorded.
  session.roundtrip();  // the windows open now
  return workspace;
}

ToplevelWorkspace::ToplevelWorkspace(WaylandSession& session,
                                     zwlr_foreign_toplevel_manager_v1* manager, X11Workspace& x11)
    : session_(session), manager_(manager), x11_(x11) {
  zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &kManagerListener, this);
}

ToplevelWorkspace::~ToplevelWorkspace() {
  // closed() would erase from the map being iterated, so the handles are destroyed directly.
  for (auto& [handle, toplevel] : toplevels) zwlr_foreign_toplevel_handle_v1_destroy(handle);
  zwlr_foreign_toplevel_manager_v1_stop(manager_);
  wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
  // Requests are buffered on the client side; session_ must therefore outlive this object.
  session_.flush();
}

void ToplevelWorkspace::listen(zwlr_foreign_toplevel_handle_v1* handle) {
  toplevels[handle];
  // Attached while the announcing event is still handled, since libwayland drops events for a
  // proxy without a listener.
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, this);
}

void ToplevelWorkspace::closed(zwlr_foreign_toplevel_handle_v1* handle) {
  toplevels.erase(handle);
  zwlr_foreign_toplevel_handle_v1_destroy(handle);
}

// An X11 window in front (the panel, or another XWayland program) is known with its process
// through X11; otherwise the compositor's activated toplevel names a native application, whose
// process the protocol does not give.
std::optional<RunningApp> ToplevelWorkspace::frontmostApp() {
  if (auto x11Front = x11_.frontmostApp()) return x11Front;
  for (const auto& [handle, toplevel] : toplevels) {
    if (toplevel.activated && !toplevel.appId.empty())
      return RunningApp{applicationName(toplevel.appId), 0, true};
  }
  return std::nullopt;
}

std::vector<RunningApp> ToplevelWorkspace::runningApps() {
  std::vector<RunningApp> apps = x11_.runningApps();
  for (const auto& [handle, toplevel] : toplevels) {
    // One entry per toplevel: two windows with the same id are listed twice, each with process 0.
    if (!toplevel.appId.empty()) apps.push_back({applicationName(toplevel.appId), 0, true});
  }
  return apps;
}

int ToplevelWorkspace::ownPid() { return x11_.ownPid(); }
void ToplevelWorkspace::openURL(const std::string& url) { x11_.openURL(url); }
void ToplevelWorkspace::beep() { x11_.beep(); }
std::vector<std::string> ToplevelWorkspace::preferredLanguages() {
  return x11_.preferredLanguages();
}

}  // namespace quillmar::gtk
