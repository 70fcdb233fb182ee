// Small Xlib helpers shared by the X11 services: the display GDK opened, atoms, window
// properties and a scoped trap for X errors.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::gtk {

struct XFreeDeleter {
  void operator()(void* data) const {
    if (data) XFree(data);
  }
};

// Owns memory that Xlib allocated (property data, atom names, class hints...).
template <typename T>
using XPtr = std::unique_ptr<T, XFreeDeleter>;

// The X connection of GDK's default display; every service shares it.
Display* xdisplay();
Window xroot();
Atom atom(const char* name);
std::string atomName(Atom value);
// The names of many atoms in one round trip; "" for a value that names no atom.
std::vector<std::string> atomNames(const std::vector<Atom>& values);

// Catches the X errors raised between construction and check(); check() waits for the
// server's answer and returns the first error code (0 for none).
class XErrorTrap {
 public:
  XErrorTrap();
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;
  int check();

 private:
  bool open_ = true;
};

// The 32-bit items of a window property of the given type (CARDINAL, WINDOW, ATOM, ...); none
// when the property is missing, of another type or the window is gone.
std::optional<std::vector<unsigned long>> longProperty(Window window, Atom property, Atom type);
std::optional<unsigned long> longValue(Window window, Atom property, Atom type);

// The strings of a text property as UTF-8, whatever its encoding says: STRING is Latin-1,
// COMPOUND_TEXT and UTF8_STRING are what they name (bytes that are not UTF-8 become U+FFFD).
// Several strings come apart at their NUL separators (WM_CLASS holds two); none when the
// property is missing or not text.
std::optional<std::vector<std::string>> textProperty(Window window, Atom property);

}  // namespace quillmar::gtk
