// X11Workspace: other applications seen through the window manager's EWMH hints, links opened
// with GIO and the display's bell.
#pragma once

#include <optional>

#include "gtk/x11/x11_types.h"
#include "platform/workspace.h"

namespace quillmar::gtk {

class X11Workspace : public Workspace {
 public:
  std::optional<RunningApp> activeApp() override;
  int ownPid() override;
  std::vector<RunningApp> runningApps() override;
  void openURL(const std::string& url) override;
  void beep() override;
  std::vector<std::string> preferredLanguages() override;

  // The window the window manager reports active, if any.
  std::optional<XWindowId> activeWindow();
  bool isOwnWindow(XWindowId window);
  // Asks the window manager to give `window` the focus; false when it no longer exists.
  bool activateWindow(XWindowId window);
};

// "en_US.UTF-8" and the like as the page's language codes, most preferred first.
std::vector<std::string> languageCodes(const char* const* localeNames);

}  // namespace quillmar::gtk
