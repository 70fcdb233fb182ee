// ToplevelWorkspace: the applications of a Wayland session through the compositor's
// foreign-toplevel list, so that native applications are named as frontmost and running ones.
// Windows on XWayland (the panel among them) are still seen through X11, which knows their
// process; the rest of the workspace (links, bell, languages) is the X11 one's.
// zwlr_foreign_toplevel_manager_v1 and KWin's org_kde_plasma_window_management say which toplevel
// is activated; ext_foreign_toplevel_list_v1 only lists them, so there a native application is
// named as running but never as frontmost.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/workspace.h"

struct wl_proxy;

namespace quillmar::gtk {

class WaylandSession;
class X11Workspace;

class ToplevelWorkspace : public Workspace {
 public:
  // The list through zwlr_foreign_toplevel_manager_v1, else org_kde_plasma_window_management,
  // else ext_foreign_toplevel_list_v1; null when the compositor offers none of them.
  static std::unique_ptr<ToplevelWorkspace> create(WaylandSession& session, X11Workspace& x11);
  ~ToplevelWorkspace() override;
  ToplevelWorkspace(const ToplevelWorkspace&) = delete;
  ToplevelWorkspace& operator=(const ToplevelWorkspace&) = delete;

  // The protocol's global, for the log.
  const char* protocolName() const;
  // Whether the protocol tells which toplevel is in front.
  bool knowsActiveApp() const;

  std::optional<RunningApp> activeApp() override;
  int ownPid() override;
  std::vector<RunningApp> runningApps() override;
  void openURL(const std::string& url) override;
  void beep() override;
  std::vector<std::string> preferredLanguages() override;

  // ---- events of the protocol ----
  struct Toplevel {
    std::string appId, pendingAppId;
    bool activated = false, pendingActivated = false;
    // The compositor marks a batch of changes done: they hold from now on.
    void done() {
      appId = pendingAppId;
      activated = pendingActivated;
    }
  };
  std::map<wl_proxy*, Toplevel> toplevels;
  void listen(wl_proxy* handle);
  void closed(wl_proxy* handle);

  // The protocol in use: its name, its listeners and its requests (in the source file).
  struct Protocol;

 private:
  ToplevelWorkspace(WaylandSession& session, const Protocol& protocol, wl_proxy* list,
                    X11Workspace& x11);

  WaylandSession& session_;
  const Protocol& protocol_;
  // Stopped and destroyed with the protocol's requests.
  std::unique_ptr<wl_proxy, void (*)(wl_proxy*)> list_;
  X11Workspace& x11_;
};

// The name an application id goes by: its desktop entry's Name, else the id itself.
std::string applicationName(const std::string& appId);

}  // namespace quillmar::gtk
