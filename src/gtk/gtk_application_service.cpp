// GtkApplicationService: remembers the window that had the focus when the program was activated
// and asks the window manager to give it back on hide().
#include "gtk/gtk_application_service.h"

#include <gtk/gtk.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "gtk/x11/x11_workspace.h"

namespace quillmar::gtk {

namespace fs = std::filesystem;

GtkApplicationService::GtkApplicationService(X11Workspace& workspace) : workspace_(workspace) {}

void GtkApplicationService::activate() {
  auto active = workspace_.activeWindow();
  if (active && !workspace_.isOwnWindow(*active)) previous_ = active;
  activated_ = true;
}

void GtkApplicationService::hide() {
  activated_ = false;
  if (previous_) workspace_.activateWindow(*previous_);
  previous_.reset();
}

bool GtkApplicationService::isActive() {
  if (ownWindowHasFocus()) return true;
  // Right after the panel is ordered out no window of ours has the focus, yet no other
  // application has taken it either: the program still counts as active.
  if (!activated_) return false;
  auto active = workspace_.activeWindow();
  return !active || workspace_.isOwnWindow(*active);
}

bool GtkApplicationService::ownWindowHasFocus() {
  GList* windows = gtk_window_list_toplevels();
  bool focused = false;
  for (GList* item = windows; item && !focused; item = item->next)
    focused = gtk_window_is_active(GTK_WINDOW(item->data));
  g_list_free(windows);
  return focused;
}

// Freed heap stays with the process until it is trimmed: glibc returns only the top of the
// main arena by itself.
void GtkApplicationService::releaseMemory() { malloc_trim(0); }

void GtkApplicationService::quit() {
  if (gtk_main_level() > 0)
    gtk_main_quit();
  else
    std::exit(0);
}

void GtkApplicationService::exit(int status) {
  std::fflush(nullptr);
  ::_exit(status);
}

std::optional<std::string> GtkApplicationService::environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

std::string GtkApplicationService::resourceFolder() {
  std::error_code error;
  fs::path binary = fs::read_symlink("/proc/self/exe", error);
  return resourceFolderFor(error ? fs::current_path(error).string()
                                 : binary.parent_path().string());
}

std::string resourceFolderFor(const std::string& binaryFolder) {
  fs::path folder(binaryFolder);
  std::error_code error;
  if (fs::is_directory(folder / "web", error)) return folder.string();
  return (folder.parent_path() / "share" / "quillmar").string();
}

}  // namespace quillmar::gtk
