// Small Xlib helpers shared by the X11 services.
#include "gtk/x11/x11_util.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <algorithm>

#include "gtk/gobject_ptr.h"

namespace quillmar::gtk {

Display* xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

Window xroot() { return DefaultRootWindow(xdisplay()); }

Atom atom(const char* name) { return XInternAtom(xdisplay(), name, False); }

std::string atomName(Atom value) {
  XErrorTrap trap;
  XPtr<char> name(XGetAtomName(xdisplay(), value));
  if (trap.check() != 0 || !name) return {};
  return name.get();
}

std::vector<std::string> atomNames(const std::vector<Atom>& values) {
  std::vector<char*> raw(values.size(), nullptr);
  if (!values.empty()) {
    // Xlib sends one request per atom and waits once; an invalid value leaves its name null.
    XErrorTrap trap;
    XGetAtomNames(xdisplay(), const_cast<Atom*>(values.data()), static_cast<int>(values.size()),
                  raw.data());
    trap.check();
  }
  std::vector<std::string> names;
  names.reserve(raw.size());
  for (char* name : raw) {
    XPtr<char> owned(name);
    names.emplace_back(owned ? owned.get() : "");
  }
  return names;
}

XErrorTrap::XErrorTrap() { gdk_x11_display_error_trap_push(gdk_display_get_default()); }

XErrorTrap::~XErrorTrap() {
  if (open_) gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
}

int XErrorTrap::check() {
  open_ = false;
  return gdk_x11_display_error_trap_pop(gdk_display_get_default());
}

namespace {

struct RawProperty {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  XPtr<unsigned char> data;
};

// A whole property of any type (`type` AnyPropertyType) up to 256 KiB; none when it is missing,
// of another type or the window is gone.
std::optional<RawProperty> rawProperty(Window window, Atom property, Atom type) {
  RawProperty found;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  XErrorTrap trap;
  const int status =
      XGetWindowProperty(xdisplay(), window, property, 0, 1L << 16, False, type, &found.type,
                         &found.format, &found.count, &remaining, &data);
  found.data.reset(data);  // owned before anything can return
  if (trap.check() != 0 || status != Success || found.type == None) return std::nullopt;
  if (type != AnyPropertyType && found.type != type) return std::nullopt;
  return found;
}

}  // namespace

std::optional<std::vector<unsigned long>> longProperty(Window window, Atom property, Atom type) {
  const auto found = rawProperty(window, property, type);
  if (!found || found->format != 32) return std::nullopt;
  // Xlib hands 32-bit items back as longs.
  const auto* items = reinterpret_cast<const unsigned long*>(found->data.get());
  return std::vector<unsigned long>(items, items + found->count);
}

std::optional<std::vector<std::string>> textProperty(Window window, Atom property) {
  const auto found = rawProperty(window, property, AnyPropertyType);
  if (!found || found->format != 8) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(found->data.get());
  std::vector<std::string> strings;
  if (found->type == atom("UTF8_STRING")) {
    // Each NUL ends a string; one at the very end starts none.
    for (const char* at = text; at < text + found->count;) {
      const char* end = std::find(at, text + found->count, '\0');
      GCharPtr valid(g_utf8_make_valid(at, end - at));
      strings.emplace_back(valid.get());
      at = end + 1;
    }
    return strings;
  }
  // STRING (Latin-1) and COMPOUND_TEXT, converted by Xlib whatever the locale; another encoding
  // gives no strings.
  if (found->type != XA_STRING && found->type != atom("COMPOUND_TEXT")) return std::nullopt;
  XTextProperty encoded{found->data.get(), found->type, found->format, found->count};
  char** list = nullptr;
  int count = 0;
  const int status = Xutf8TextPropertyToTextList(xdisplay(), &encoded, &list, &count);
  const std::unique_ptr<char*, decltype(&XFreeStringList)> owned(list, &XFreeStringList);
  if (status < Success || !list) return std::nullopt;
  strings.assign(list, list + count);
  if (found->count > 0 && text[found->count - 1] == '\0' && !strings.empty() &&
      strings.back().empty()) {
    strings.pop_back();  // the closing NUL, as above
  }
  return strings;
}

std::optional<unsigned long> longValue(Window window, Atom property, Atom type) {
  auto values = longProperty(window, property, type);
  if (!values || values->empty()) return std::nullopt;
  return values->front();
}

}  // namespace quillmar::gtk
