// GtkApplicationService: the program as a whole on GTK: activation bookkeeping so that hiding
// hands the focus back, the main loop's end, environment and resources.
#pragma once

#include <optional>
#include <string>

#include "gtk/x11/x11_types.h"
#include "platform/application.h"

namespace quillmar::gtk {

class X11Workspace;

class GtkApplicationService : public Application {
 public:
  explicit GtkApplicationService(X11Workspace& workspace);

  void activate() override;
  // Windows stay as they are: the core orders the panel out itself, so there is nothing to
  // show again.
  void unhide() override {}
  void hide() override;
  bool isActive() override;
  void releaseMemory() override;
  void quit() override;
  void exit(int status) override;
  std::optional<std::string> environment(const std::string& name) override;
  std::string resourceFolder() override;
  std::string platformName() override { return "linux"; }
  std::string modifierLabel() override { return "Ctrl"; }

 private:
  bool ownWindowHasFocus();

  X11Workspace& workspace_;
  bool activated_ = false;
  std::optional<XWindowId> previous_;  // the other application's window active before activate()
};

// The resource folder for a binary in `binaryFolder`: the folder itself in a build tree (the
// page is built into "web" beside the binary), else the installed share/quillmar.
std::string resourceFolderFor(const std::string& binaryFolder);

}  // namespace quillmar::gtk
