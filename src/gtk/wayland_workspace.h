// ToplevelWorkspace: the applications of a Wayland session through the compositor's
// foreign-toplevel list, so that native applications are named as frontmost and running ones.
// Windows on XWayland (the panel among them) are still seen through X11, which knows their
// process; the rest of the workspace (links, bell, languages) is the X11 one's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/workspace.h"

struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace quillmar::gtk {

class WaylandSession;
class X11Workspace;

class ToplevelWorkspace : public Workspace {
 public:
  // Null when the compositor offers no foreign-toplevel list.
  static std::unique_ptr<ToplevelWorkspace> create(WaylandSession& session, X11Workspace& x11);
  ~ToplevelWorkspace() override;
  ToplevelWorkspace(const ToplevelWorkspace&) = delete;
  ToplevelWorkspace& operator=(const ToplevelWorkspace&) = delete;

  std::optional<RunningApp> frontmostApp() override;
  int ownPid() override;
  std::vector<RunningApp> runningApps() override;
  void openURL(const std::string& url) override;
  void beep() override;
  std::vector<std::string> preferredLanguages() override;

  // ---- events of the protocol ----
  struct Toplevel {
    std::string appId, pendingAppId;
    bool activated = false, pendingActivated = false;
  };
  std::map<zwlr_foreign_toplevel_handle_v1*, Toplevel> toplevels;
  void listen(zwlr_foreign_toplevel_handle_v1* handle);
  void closed(zwlr_foreign_toplevel_handle_v1* handle);

 private:
  ToplevelWorkspace(WaylandSession& session, zwlr_foreign_toplevel_manager_v1* manager,
                    X11Workspace& x11);

  WaylandSession& session_;
  zwlr_foreign_toplevel_manager_v1* manager_;
  X11Workspace& x11_;
};

// The name an application id goes by: its desktop entry's Name, else the id itself.
std::string applicationName(const std::string& appId);

}  // namespace quillmar::gtk
