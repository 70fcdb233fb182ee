// The program's entry point on the desktop backend: an accessory program (no taskbar entry,
// the tray item is its presence) whose App owns everything and runs on GTK's main loop.
#include <gtk/gtk.h>
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "core/app/app.h"
#include "core/app/command_line.h"
#include "core/selfcheck/self_test.h"
#include "gtk/gtk_platform.h"
#include "gtk/single_instance.h"

namespace {

struct Launching {
  std::shared_ptr<quillmar::App> app;
  quillmar::CommandLine command;
};

gboolean finishLaunching(gpointer data) {
  auto& launching = *static_cast<Launching*>(data);
  try {
    launching.app->started(launching.command);
  } catch (const std::exception& e) {
    g_critical("start-up failed: %s", e.what());
  }
  return G_SOURCE_REMOVE;
}

struct Serving {
  quillmar::gtk::SingleInstance& instance;
  std::weak_ptr<quillmar::App> app;
};

// Later launches ask the running program to show its panel, act as one of its shortcuts, or
// import board files.
gboolean serveLaterLaunches(gpointer data) {
  auto& serving = *static_cast<Serving*>(data);
  using Request = quillmar::gtk::SingleInstance::Request;
  serving.instance.serve([app = serving.app](const Request& request) {
    auto running = app.lock();
    if (!running) return;
    if (request.show) running->panel.show("menu");
    if (request.toggle && running->hotKeys.onOpen) running->hotKeys.onOpen();
    if (request.next && running->hotKeys.onNext) running->hotKeys.onNext();
    if (!request.files.empty()) running->openFiles(request.files);
  });
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  // Large buffers go back to the system once freed. glibc otherwise raises its threshold after
  // freeing the first one and keeps later ones in the heap: a 50,000-clip history is read, checked
  // and handed to the page once at start, and 65 MiB of it stayed with the process.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // X11 also under Wayland (through XWayland): the clipboard, grabs and XTest need it.
  gdk_set_allowed_backends("x11");
  g_set_prgname("quillmar");
  g_set_application_name("Quillmar");
  gdk_set_program_class("Quillmar");
  // GTK's own options (such as --display) are neither switches nor board files: the command line
  // is read once, here, without them.
  gtk_parse_args(&argc, &argv);
  const quillmar::CommandLine command = quillmar::parseCommandLine({argv, argv + argc});
  if (command.help) {
    std::fputs(quillmar::helpText().c_str(), stdout);
    return 0;
  }
  if (command.version) {
    std::printf("%s\n", quillmar::kAppVersion);
    return 0;
  }
  // A self-check is a run of its own: it neither joins nor serves a running Quillmar.
  std::optional<quillmar::gtk::SingleInstance> instance;
  if (!command.selfTest) {
    instance.emplace(quillmar::kApplicationId, command, argc, argv);
    if (instance->isRemote()) return instance->handOver();
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "quillmar: cannot open the X display (is DISPLAY set?)\n");
    return 1;
  }
  quillmar::gtk::GtkPlatform platform;
  Launching launching{std::make_shared<quillmar::App>(platform), command};
  quillmar::SelfTest::attachIfAsked(*launching.app, command);
  g_idle_add(finishLaunching, &launching);
  std::optional<Serving> serving;
  if (instance) {
    serving.emplace(Serving{*instance, launching.app});
    g_idle_add(serveLaterLaunches, &*serving);  // runs after the start-up: the panel exists
  }
  gtk_main();
  // Background work uses the platform's services: it ends before they do.
  launching.app->finishWork();
  return 0;
}
