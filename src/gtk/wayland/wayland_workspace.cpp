// ToplevelWorkspace on zwlr_foreign_toplevel_manager_v1 (each toplevel's app id and activated
// state), KWin's org_kde_plasma_window_management (the same, each change applied as it comes) or
// ext_foreign_toplevel_list_v1 (app ids only), applied when the compositor marks a batch of
// changes done.
#include "gtk/wayland/wayland_workspace.h"

#include <gio/gdesktopappinfo.h>
#include <wayland-client.h>

#include <algorithm>

#include "ext-foreign-toplevel-list-v1-client-protocol.h"
#include "gtk/gobject_ptr.h"
#include "gtk/wayland/wayland_session.h"
#include "gtk/x11/x11_workspace.h"
#include "plasma-window-management-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace quillmar::gtk {

// What differs between the three protocols, so that the workspace's methods need no branches on
// the one in use. The instances are constants of this file, which lets a workspace keep a
// reference to one. Lists and handles pass through as wl_proxy, and each function casts back to
// its own protocol's type.
struct ToplevelWorkspace::Protocol {
  const wl_interface& interface;
  // The highest version the listeners here are written for; bind() takes the compositor's version
  // if that is lower.
  std::uint32_t version;
  bool knowsActiveApp;
  void (*listen)(wl_proxy* list, ToplevelWorkspace* workspace);
  void (*destroyHandle)(wl_proxy* handle);
  void (*stop)(wl_proxy* list);  // and destroy it
};

namespace {

// The data pointer of each listener in this file is the workspace that listen was given; the list
// listeners hand it on to their handles.
ToplevelWorkspace& workspaceOf(void* data) { return *static_cast<ToplevelWorkspace*>(data); }

template <typename Handle>
wl_proxy* proxy(Handle* handle) {
  // The generated handle types are opaque names for the client library's wl_proxy, so the cast
  // changes only the type. It gives one key type for the toplevels of all three protocols.
  return reinterpret_cast<wl_proxy*>(handle);
}

template <typename Handle>
ToplevelWorkspace::Toplevel& toplevelOf(void* data, Handle* handle) {
  // Creates an empty entry when the handle has none. Normally listen() has added it by the time
  // the first event of a handle arrives.
  return workspaceOf(data).toplevels[proxy(handle)];
}

// ---- zwlr_foreign_toplevel_manager_v1 ----

bool hasActivated(wl_array* states) {
  // The array's size is in bytes: 8 bytes hold two 32-bit states. An empty array makes begin equal
  // end, and the result is false.
  const auto* begin = static_cast<const std::uint32_t*>(states->data);
  const auto* end = begin + states->size / sizeof(std::uint32_t);
  return std::find(begin, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != end;
}

// The entries are matched to events by position, so they must keep the protocol's order, and
// events of no interest still need an empty function. App id and states go into pending fields,
// which the done event applies together, so readers never see half of a batch.
const zwlr_foreign_toplevel_handle_v1_listener kWlrHandleListener{
    [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},  // title
    [](void* data, zwlr_foreign_toplevel_handle_v1* handle, const char* appId) {
      toplevelOf(data, handle).pendingAppId = appId;
    },
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},  // output_enter
    [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},  // output_leave
    [](void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states) {
      // The event carries the full set of states, so a list without the activated one clears the
      // flag.
      toplevelOf(data, handle).pendingActivated = hasActivated(states);
    },
    [](void* data, zwlr_foreign_toplevel_handle_v1* handle) { toplevelOf(data, handle).done(); },
    [](void* data, zwlr_foreign_toplevel_handle_v1* handle) {
      workspaceOf(data).closed(proxy(handle));
    },
    [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},  // parent
};

const zwlr_foreign_toplevel_manager_v1_listener kWlrListListener{
    [](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
      // The listener must be attached within this event: the handle's app id and states follow it,
      // and libwayland drops events for a proxy without a listener.
      zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kWlrHandleListener, data);
      workspaceOf(data).listen(proxy(handle));
    },
    [](void*, zwlr_foreign_toplevel_manager_v1*) {},  // finished
};

const ToplevelWorkspace::Protocol kWlr{
    zwlr_foreign_toplevel_manager_v1_interface,
    3,
    true,
    [](wl_proxy* list, ToplevelWorkspace* workspace) {
      zwlr_foreign_toplevel_manager_v1_add_listener(
          reinterpret_cast<zwlr_foreign_toplevel_manager_v1*>(list), &kWlrListListener, workspace);
    },
    [](wl_proxy* handle) {
      zwlr_foreign_toplevel_handle_v1_destroy(
          reinterpret_cast<zwlr_foreign_toplevel_handle_v1*>(handle));
    },
    [](wl_proxy* list) {
      // The stop request is sent through the proxy, so it has to come before the proxy is
      // destroyed.
      zwlr_foreign_toplevel_manager_v1_stop(
          reinterpret_cast<zwlr_foreign_toplevel_manager_v1*>(list));
      wl_proxy_destroy(list);  // the protocol has no destroy request
    },
};

// ---- org_kde_plasma_window_management ----
// Bound at version 12, where each window is announced by its internal id (later versions announce
// uuids instead); a window has no batches, so each change holds at once.

template <typename... Args>
void ignore(void*, org_kde_plasma_window*, Args...) {}

const org_kde_plasma_window_listener kPlasmaWindowListener{
    ignore<const char*>,  // title_changed
    [](void* data, org_kde_plasma_window* window, const char* appId) {
      // No done event will follow, so the handler applies the pending value itself; the state
      // handler below does the same.
      toplevelOf(data, window).pendingAppId = appId;
      toplevelOf(data, window).done();
    },
    [](void* data, org_kde_plasma_window* window, std::uint32_t flags) {
      // The flags are the window's whole state as a bit mask, so an absent bit means that the
      // window is no longer active.
      toplevelOf(data, window).pendingActivated =
          (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE) != 0;
      toplevelOf(data, window).done();
    },
    ignore<std::int32_t>,  // virtual_desktop_changed
    ignore<const char*>,   // themed_icon_name_changed
    [](void* data, org_kde_plasma_window* window) { workspaceOf(data).closed(proxy(window)); },
    ignore<>,                                                          // initial_state
    ignore<org_kde_plasma_window*>,                                    // parent_window
    ignore<std::int32_t, std::int32_t, std::uint32_t, std::uint32_t>,  // geometry
    ignore<>,                                                          // icon_changed
    ignore<std::uint32_t>,                                             // pid_changed
    ignore<const char*>,                                               // virtual_desktop_entered
    ignore<const char*>,                                               // virtual_desktop_left
    ignore<const char*, const char*>,                                  // application_menu
    ignore<const char*>,                                               // activity_entered
    ignore<const char*>,                                               // activity_left
    ignore<const char*>,                                               // resource_name_changed
};

const org_kde_plasma_window_management_listener kPlasmaListListener{
    [](void*, org_kde_plasma_window_management*, std::uint32_t) {},  // show_desktop_changed
    [](void* data, org_kde_plasma_window_management* list, std::uint32_t id) {
      // The event brings only a number; this request creates the object whose events describe the
      // window. It stays in the send buffer until listen() flushes.
      org_kde_plasma_window* window = org_kde_plasma_window_management_get_window(list, id);
      org_kde_plasma_window_add_listener(window, &kPlasmaWindowListener, data);
      workspaceOf(data).listen(proxy(window));
    },
    [](void*, org_kde_plasma_window_management*, wl_array*) {},    // stacking_order_changed
    [](void*, org_kde_plasma_window_management*, const char*) {},  // stacking_order_uuid_changed
    [](void*, org_kde_plasma_window_management*, std::uint32_t, const char*) {},  // with uuid
};

// With a compositor at version 16 bind() settles on 12; with one at 10 it settles on 10.
const ToplevelWorkspace::Protocol kPlasma{
    org_kde_plasma_window_management_interface,
    12,
    true,
    [](wl_proxy* list, ToplevelWorkspace* workspace) {
      org_kde_plasma_window_management_add_listener(
          reinterpret_cast<org_kde_plasma_window_management*>(list), &kPlasmaListListener,
          workspace);
    },
    [](wl_proxy* handle) {
      org_kde_plasma_window_destroy(reinterpret_cast<org_kde_plasma_window*>(handle));
    },
    [](wl_proxy* list) { wl_proxy_destroy(list); },  // the protocol has no destroy request
};

// ---- ext_foreign_toplevel_list_v1 ----

const ext_foreign_toplevel_handle_v1_listener kExtHandleListener{
    [](void* data, ext_foreign_toplevel_handle_v1* handle) {
      workspaceOf(data).closed(proxy(handle));
    },
    [](void* data, ext_foreign_toplevel_handle_v1* handle) { toplevelOf(data, handle).done(); },
    [](void*, ext_foreign_toplevel_handle_v1*, const char*) {},  // title
    [](void* data, ext_foreign_toplevel_handle_v1* handle, const char* appId) {
      // There is no event for the activated state in this protocol, so pendingActivated is never
      // set from these listeners.
      toplevelOf(data, handle).pendingAppId = appId;
    },
    [](void*, ext_foreign_toplevel_handle_v1*, const char*) {},  // identifier
};

const ext_foreign_toplevel_list_v1_listener kExtListListener{
    [](void* data, ext_foreign_toplevel_list_v1*, ext_foreign_toplevel_handle_v1* handle) {
      ext_foreign_toplevel_handle_v1_add_listener(handle, &kExtHandleListener, data);
      workspaceOf(data).listen(proxy(handle));
    },
    [](void*, ext_foreign_toplevel_list_v1*) {},  // finished
};

// False because activation is unknown here: activeApp() can then name an application only through
// X11.
const ToplevelWorkspace::Protocol kExt{
    ext_foreign_toplevel_list_v1_interface,
    1,
    false,
    [](wl_proxy* list, ToplevelWorkspace* workspace) {
      ext_foreign_toplevel_list_v1_add_listener(
          reinterpret_cast<ext_foreign_toplevel_list_v1*>(list), &kExtListListener, workspace);
    },
    [](wl_proxy* handle) {
      ext_foreign_toplevel_handle_v1_destroy(
          reinterpret_cast<ext_foreign_toplevel_handle_v1*>(handle));
    },
    [](wl_proxy* list) {
      auto* typed = reinterpret_cast<ext_foreign_toplevel_list_v1*>(list);
      // Stop asks for no further toplevels; destroy, a request in this protocol, then releases the
      // list on both sides.
      ext_foreign_toplevel_list_v1_stop(typed);
      ext_foreign_toplevel_list_v1_destroy(typed);
    },
};

}  // namespace

// Looks up the desktop entry named after the app id: "org.example.Editor" is sought as
// "org.example.Editor.desktop". Without such an entry, or with an empty name in it, the app id
// itself is returned, so a non-empty id never yields an empty name.
std::string applicationName(const std::string& appId) {
  GObjectPtr<GDesktopAppInfo> entry(g_desktop_app_info_new((appId + ".desktop").c_str()));
  if (entry) {
    const char* name = g_app_info_get_name(G_APP_INFO(entry.get()));
    if (name && *name) return name;
  }
  return appId;
}

// The activated state makes the wlr list and KWin's the better ones where more are offered.
std::unique_ptr<ToplevelWorkspace> ToplevelWorkspace::create(WaylandSession& session,
                                                             X11Workspace& x11) {
  // The order is the preference: the first protocol that can be bound wins and the rest are not
  // tried. Null is returned only when the compositor offers none of them.
  for (const Protocol* protocol : {&kWlr, &kPlasma, &kExt}) {
    auto* list = static_cast<wl_proxy*>(session.bind(protocol->interface, protocol->version));
    if (!list) continue;
    std::unique_ptr<ToplevelWorkspace> workspace(
        new ToplevelWorkspace(session, *protocol, list, x11));
    // Has to follow the constructor, which attaches the list's listener; events dispatched before
    // that would be lost.
    session.roundtrip();  // the windows open now
    return workspace;
  }
  return nullptr;
}

ToplevelWorkspace::ToplevelWorkspace(WaylandSession& session, const Protocol& protocol,
                                     wl_proxy* list, X11Workspace& x11)
    : session_(session), protocol_(protocol), list_(list, protocol.stop), x11_(x11) {
  // The workspace's own address becomes the listeners' data, so the object must stay in place for
  // as long as the list lives.
  protocol_.listen(list_.get(), this);
}

ToplevelWorkspace::~ToplevelWorkspace() {
  // Handles are objects of their own, which stopping the list does not destroy. They go first,
  // then the list, and the flush comes last to send the requests of both; left to the member's
  // destruction, the list's stop would miss it.
  for (auto& [handle, toplevel] : toplevels) protocol_.destroyHandle(handle);
  list_.reset();
  session_.flush();
}

const char* ToplevelWorkspace::protocolName() const { return protocol_.interface.name; }

bool ToplevelWorkspace::knowsActiveApp() const { return protocol_.knowsActiveApp; }

// KWin's list asks for each window it announces: that request goes out now.
void ToplevelWorkspace::listen(wl_proxy* handle) {
  // Indexing alone adds an empty entry. Until an app id has been applied to it, activeApp() and
  // runningApps() skip the window.
  toplevels[handle];
  session_.flush();
}

void ToplevelWorkspace::closed(wl_proxy* handle) {
  // Erased along with its proxy, because the destructor destroys each handle still in the map and
  // would otherwise destroy this one twice. A later proxy at the same address also starts with a
  // fresh entry.
  toplevels.erase(handle);
  protocol_.destroyHandle(handle);
}

// An X11 window in front (the panel, or another XWayland program) is known with its process
// through X11; otherwise the compositor's activated toplevel names a native application, whose
// process the protocol does not give.
std::optional<RunningApp> ToplevelWorkspace::activeApp() {
  if (auto x11Front = x11_.activeApp()) return x11Front;
  for (const auto& [handle, toplevel] : toplevels) {
    // An activated toplevel without an app id is passed over and the search goes on, since there
    // would be nothing to name it by.
    if (toplevel.activated && !toplevel.appId.empty())
      return RunningApp{applicationName(toplevel.appId), 0, true};
  }
  return std::nullopt;
}

std::vector<RunningApp> ToplevelWorkspace::runningApps() {
  std::vector<RunningApp> apps = x11_.runningApps();
  for (const auto& [handle, toplevel] : toplevels) {
    // Adds one entry per window, after those from X11, and merges nothing: two windows with the
    // same app id give two entries of the same name.
    if (!toplevel.appId.empty()) apps.push_back({applicationName(toplevel.appId), 0, true});
  }
  return apps;
}

// This and the methods below do not depend on the toplevel list, so X11 answers them whichever
// protocol is bound.
int ToplevelWorkspace::ownPid() { return x11_.ownPid(); }
void ToplevelWorkspace::openURL(const std::string& url) { x11_.openURL(url); }
void ToplevelWorkspace::beep() { x11_.beep(); }
std::vector<std::string> ToplevelWorkspace::preferredLanguages() {
  return x11_.preferredLanguages();
}

}  // namespace quillmar::gtk
