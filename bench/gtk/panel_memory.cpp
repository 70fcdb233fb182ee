// Memory of the panel: the program's panel with a one-line page against a stock WebKitGTK window
// with the same page, each in a fresh process, summed over the UI process and every process it
// started (WebKit's web and network processes). Prints proportional (PSS) and resident (RSS) sizes.
//
// Usage: tests/support/with-display panel_memory [settle-seconds]
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "gtk/webkit/webkit_panel.h"

namespace {

namespace fs = std::filesystem;
using namespace quillmar;

constexpr const char* kPage = "<!doctype html><p>Quillmar</p>";
// The name `qm` must match the handler registered by each of the two measurements, or runUntil()
// waits out its whole limit.
constexpr const char* kReadyScript = "window.webkit.messageHandlers.qm.postMessage('ready')";

struct Figures {
  int processes = 0;
  long pssKiB = 0;
  long rssKiB = 0;
};

// Finds the first line starting with `name` and reads the number after it: "VmRSS:   1234 kB"
// gives 1234, as stol skips the blanks and stops at the unit. The colon belongs in `name`, so that
// "Pss:" does not match "Pss_Anon:". A missing line or an unreadable file, such as that of a
// process that has just ended, gives 0.
long field(const fs::path& file, const std::string& name) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name, 0) == 0) return std::stol(line.substr(name.size()));
  }
  return 0;
}

int parentOf(const fs::path& process) {
  return static_cast<int>(field(process / "status", "PPid:"));
}

// This process and all its descendants.
Figures measure() {
  std::map<int, int> parents;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") == std::string::npos) {
      parents[std::stoi(name)] = parentOf(entry.path());
    }
  }
  std::set<int> family = {getpid()};
  // Repeats until a pass adds nobody, because the map runs by ascending pid and a child can have a
  // lower pid than its parent. With 500 as this process, 300 its child and 200 the child of 300,
  // the first pass adds 300, the second 200, and the third ends the loop.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if (family.contains(parent) && family.insert(pid).second) grew = true;
    }
  }
  Figures figures;
  for (int pid : family) {
    const fs::path process = "/proc/" + std::to_string(pid);
    figures.processes++;
    // PSS splits each shared page among the processes using it, so the sum counts it once at most;
    // the RSS sum counts it again for every process.
    figures.pssKiB += field(process / "smaps_rollup", "Pss:");
    figures.rssKiB += field(process / "status", "VmRSS:");
  }
  return figures;
}

void runFor(double seconds) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
  while (g_get_monotonic_time() < end) {
    // Does not block when nothing is pending, so the deadline is checked about every 10 ms while
    // GTK and WebKit events are still served.
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(10000);
  }
}

// `done` is a reference because a callback run by the main loop sets it during the wait. Returns
// false if the time runs out first.
bool runUntil(const bool& done, double seconds) {
  const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * G_USEC_PER_SEC);
  while (!done && g_get_monotonic_time() < end) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return done;
}

struct ReadyDelegate : WebViewDelegate, PanelDelegate {
  // Any message counts as ready, since kReadyScript is the only sender on this page.
  void scriptMessage(std::string) override { ready = true; }
  bool allowNavigation(const NavigationAction&) override { return true; }
  void navigationFailed(const std::string&) override {}
  void contentProcessTerminated() override {}
  void panelResized() override {}
  void panelLostFocus() override {}
  bool ready = false;
};

Figures measurePanel(double settle) {
  ReadyDelegate delegate;
  gtk::GtkFilePanels sheets;
  const WebViewConfig web{"quillmar",
                          [](const SchemeRequest&) {
                            const std::string page = kPage;
                            return SchemeResponse{true,
                                                  0,
                                                  {{"Content-Type", "text/html; charset=utf-8"}},
                                                  Bytes(page.begin(), page.end()),
                                                  {}};
                          },
                          "qm",
                          kReadyScript,
                          false,
                          false};
  gtk::WebKitPanel panel({.contentSize = {940, 640}, .minSize = {360, 360}, .title = "Quillmar"},
                         web, delegate, delegate, sheets);
  panel.webView().load("quillmar://app/index.html", 60);
  panel.present();
  if (!runUntil(delegate.ready, 30)) std::fprintf(stderr, "the page did not load\n");
  runFor(settle);
  // The figures are taken before the locals are destroyed, while the panel and its web processes
  // still exist.
  return measure();
}

Figures measureStockWindow(double settle) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 940, 640);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  bool ready = false;
  // Connected before the handler is registered and the page loaded, so the message cannot be
  // missed. `ready` is a local, which holds because the main loop does not run again after this
  // function returns.
  g_signal_connect(content, "script-message-received::qm",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult*,
                                  gpointer flag) { *static_cast<bool*>(flag) = true; }),
                   &ready);
  webkit_user_content_manager_register_script_message_handler(content, "qm");
  WebKitUserScript* script =
      webkit_user_script_new(kReadyScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  if (!runUntil(ready, 30)) std::fprintf(stderr, "the page did not load\n");
  runFor(settle);
  return measure();
}

}  // namespace

// Plays two roles: with "panel" or "stock" first it measures in this process and prints one row;
// otherwise it prints the header and starts itself once for each.
int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "panel" || mode == "stock") {
    const double settle = argc > 2 ? std::stod(argv[2]) : 5;
    // Must come before gtk_init(), which opens the display.
    gdk_set_allowed_backends("x11");
    gtk_init(nullptr, nullptr);
    const Figures figures = mode == "panel" ? measurePanel(settle) : measureStockWindow(settle);
    std::printf("%-28s %9d %10.1f %10.1f\n",
                mode == "panel" ? "Quillmar panel" : "stock WebKitGTK window", figures.processes,
                figures.pssKiB / 1024.0, figures.rssKiB / 1024.0);
    return 0;
  }
  const double settle = argc > 1 ? std::stod(argv[1]) : 5;
  // Each measurement in a fresh process, so neither sees the other's engine.
  std::printf("%-28s %9s %10s %10s\n", "one-line page", "processes", "PSS MiB", "RSS MiB");
  // The children write to the same output, so a header still in this process's buffer would appear
  // after their rows when output goes to a file or pipe.
  std::fflush(stdout);
  // Resolved here because inside the shell started below, /proc/self/exe would name the shell.
  const std::string self = fs::read_symlink("/proc/self/exe");
  const std::string seconds = std::to_string(settle);
  for (const char* measured : {"stock", "panel"}) {
    const std::string command = "'" + self + "' " + measured + " " + seconds;
    // system() waits for the child, so the two never run together. A page that fails to load only
    // prints a warning and still exits with 0, so it does not stop the run.
    if (std::system(command.c_str()) != 0) return 1;
  }
  return 0;
}
