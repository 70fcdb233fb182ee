// The program's entry point on the desktop backend: an accessory program (no taskbar entry,
// the tray item is its presence) whose App owns everything and runs on GTK's main loop.
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/app/app.h"
#include "gtk/gtk_platform.h"

namespace {

gboolean finishLaunching(gpointer app) {
  try {
    (*static_cast<std::shared_ptr<quillmar::App>*>(app))->applicationDidFinishLaunching();
  } catch (const std::exception& e) {
    g_critical("start-up failed: %s", e.what());
  }
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  // Read before gtk_init, which takes its own options out of argv.
  std::vector<std::string> arguments(argv, argv + argc);
  // X11 also under Wayland (through XWayland): the clipboard, grabs and XTest need it.
  gdk_set_allowed_backends("x11");
  g_set_prgname("quillmar");
  g_set_application_name("Quillmar");
  gdk_set_program_class("Quillmar");
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "quillmar: cannot open the X display (is DISPLAY set?)\n");
    return 1;
  }
  quillmar::gtk::GtkPlatform platform(std::move(arguments));
  auto app = std::make_shared<quillmar::App>(platform);
  g_idle_add(finishLaunching, &app);
  gtk_main();
  return 0;
}
