// Small Xlib helpers shared by the X11 services.
#include "gtk/x11_util.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>

namespace quillmar::gtk {

// Wraps Xlib calls on GDK's default display, so GDK must have opened an X11 display first. Atom
// and property reads run inside an XErrorTrap, which turns X errors such as a vanished window or
// invalid atom into empty results instead of ending the program.
Display* xdisplay() { return GDK_DISPLAY_XDISPLAY(gdk_display_get_default()); }

Window xroot() { return DefaultRootWindow(xdisplay()); }

Atom atom(const char* name) { return XInternAtom(xdisplay(), name, False); }

std::string atomName(Atom value) {
  XErrorTrap trap;
  char* name = XGetAtomName(xdisplay(), value);
  if (trap.check() != 0 || name == nullptr) return {};
  std::string result(name);
  XFree(name);
  return result;
}

// The result matches `values` index for index, with an empty string wherever an atom was invalid.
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

// Pops only when check() has not, keeping GDK's trap stack balanced on early returns.
XErrorTrap::~XErrorTrap() {
  if (open_) gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
}

// Call at most once per trap: each call pops one level. Returns 0 when no error occurred.
int XErrorTrap::check() {
  open_ = false;
  return gdk_x11_display_error_trap_pop(gdk_display_get_default());
}

std::optional<std::vector<unsigned long>> longProperty(Window window, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, remaining = 0;
  unsigned char* data = nullptr;
  XErrorTrap trap;
  // The length counts 32-bit units, so at most 65,536 items are read.
  int status = XGetWindowProperty(xdisplay(), window, property, 0, 1L << 16, False, type,
                                  &actualType, &format, &count, &remaining, &data);
  // A missing property reports type None and format 0, so it yields nullopt, whereas an existing
  // empty one yields an empty vector.
  if (trap.check() != 0 || status != Success || actualType != type || format != 32) {
    if (data) XFree(data);
    return std::nullopt;
  }
  // Xlib hands 32-bit items back as longs.
  auto* items = reinterpret_cast<unsigned long*>(data);
  std::vector<unsigned long> values(items, items + count);
  XFree(data);
  return values;
}

std::optional<unsigned long> longValue(Window window, Atom property, Atom type) {
  auto values = longProperty(window, property, type);
  if (!values || values->empty()) return std::nullopt;
  return values->front();
}

}  // namespace quillmar::gtk
