// X11Workspace: _NET_ACTIVE_WINDOW, _NET_CLIENT_LIST, _NET_WM_PID and WM_CLASS for the
// applications, g_app_info_launch_default_for_uri for links, gdk_display_beep for the alert.
#include "gtk/x11/x11_workspace.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>

#include "gtk/gobject_ptr.h"
#include "gtk/x11/x11_util.h"

namespace quillmar::gtk {
namespace {

// WM_CLASS holds the instance name, then the class name; the class names the application.
std::optional<std::string> className(Window window) {
  const auto strings = textProperty(window, XA_WM_CLASS);
  // "xterm\0XTerm\0" splits into {"xterm", "XTerm"} and gives "XTerm"; a lone string or an empty
  // class gives no name.
  if (!strings || strings->size() < 2 || strings->at(1).empty()) return std::nullopt;
  return strings->at(1);
}

int windowPid(Window window) {
  // 0 stands for a window that sets no pid or is gone; no process of ours has that pid, so
  // isOwnWindow() is false for it.
  return static_cast<int>(longValue(window, atom("_NET_WM_PID"), XA_CARDINAL).value_or(0));
}

// A window without a type counts as normal, as EWMH says for windows that are not transient.
bool isNormalWindow(Window window) {
  auto types = longProperty(window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM);
  if (!types || types->empty()) return true;
  // The property is a list, so one NORMAL entry anywhere in it is enough.
  return std::ranges::find(*types, atom("_NET_WM_WINDOW_TYPE_NORMAL")) != types->end();
}

RunningApp describe(Window window) {
  // Three separate reads: a window that closes before them comes out as no name, pid 0 and normal,
  // not as an error.
  return RunningApp{className(window), windowPid(window), isNormalWindow(window)};
}

}  // namespace

std::optional<Window> X11Workspace::activeWindow() {
  auto window = longValue(xroot(), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW);
  // Window managers may write None here when nothing has the focus.
  if (!window || *window == None) return std::nullopt;
  return static_cast<Window>(*window);
}

bool X11Workspace::isOwnWindow(Window window) { return windowPid(window) == ownPid(); }

bool X11Workspace::activateWindow(Window window) {
  XWindowAttributes attributes;
  // The trap must be open before the request: a window closed meanwhile raises an X error that
  // would otherwise reach GDK's handler and end the program.
  XErrorTrap trap;
  bool exists = XGetWindowAttributes(xdisplay(), window, &attributes) != 0;
  if (trap.check() != 0 || !exists) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom("_NET_ACTIVE_WINDOW");
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // source: a pager, which window managers obey without question
  // The time of the user's last input, by which a window manager can tell a fresh request from a
  // stale one.
  event.xclient.data.l[1] =
      static_cast<long>(gdk_x11_display_get_user_time(gdk_display_get_default()));
  // These masks on the root window bring the message to the window manager. True below means it
  // was sent, not that the focus moved.
  XSendEvent(xdisplay(), xroot(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(xdisplay());
  return true;
}

std::optional<RunningApp> X11Workspace::activeApp() {
  auto window = activeWindow();
  if (!window) return std::nullopt;
  return describe(*window);
}

int X11Workspace::ownPid() { return static_cast<int>(getpid()); }

std::vector<RunningApp> X11Workspace::runningApps() {
  std::vector<RunningApp> apps;
  auto clients = longProperty(xroot(), atom("_NET_CLIENT_LIST"), XA_WINDOW);
  if (!clients) return apps;
  for (unsigned long window : *clients) {
    RunningApp app = describe(static_cast<Window>(window));
    // Windows with equal name, pid and kind merge: two normal windows and a dialog of one process
    // give two entries.
    bool known = std::ranges::any_of(apps, [&](const RunningApp& other) {
      return other.name == app.name && other.pid == app.pid && other.regular == app.regular;
    });
    if (!known) apps.push_back(app);
  }
  return apps;
}

void X11Workspace::openURL(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    const GErrorPtr failure(error);
    g_warning("cannot open %s: %s", url.c_str(), failure ? failure->message : "unknown error");
  }
}

void X11Workspace::beep() { gdk_display_beep(gdk_display_get_default()); }

std::vector<std::string> X11Workspace::preferredLanguages() {
  return languageCodes(g_get_language_names());
}

std::vector<std::string> languageCodes(const char* const* localeNames) {
  // {"de_DE.UTF-8", "de_DE", "de.UTF-8", "de", "C"} becomes {"de-DE", "de"}; the input's order of
  // preference is kept.
  std::vector<std::string> codes;
  for (; localeNames && *localeNames; ++localeNames) {
    std::string name = *localeNames;
    // Encodings and modifiers name the same language again ("en_US.UTF-8", "sr@latin").
    if (name.find_first_of(".@") != std::string::npos || name == "C" || name == "POSIX") continue;
    std::ranges::replace(name, '_', '-');
    if (std::ranges::find(codes, name) == codes.end()) codes.push_back(name);
  }
  // The C locale speaks English.
  if (codes.empty()) codes.push_back("en-US");
  // Never empty, so a caller may take the first code unchecked.
  return codes;
}

}  // namespace quillmar::gtk
