// GnomeCustomShortcuts: the program's shortcuts as GNOME custom keyboard shortcuts (the
// settings daemon's media-keys "custom-keybindings"), which GNOME runs as commands. For GNOME
// Wayland sessions without the GlobalShortcuts portal, where a key grab reaches X11 windows only.
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "gtk/gobject_ptr.h"
#include "platform/desktop_shortcuts.h"

namespace quillmar::gtk {

class GnomeCustomShortcuts : public DesktopShortcuts {
 public:
  // Null where GNOME's keybinding schemas are not installed. `program` is the binary the
  // shortcuts run.
  static std::unique_ptr<GnomeCustomShortcuts> create(std::string program);

  bool available() override { return true; }
  bool set(std::uint32_t slot, std::uint32_t key, std::uint32_t mods,
           const std::string& argument) override;
  void remove(std::uint32_t slot) override;

  // The settings path of a slot's keybinding.
  static std::string path(std::uint32_t slot);

 private:
  GnomeCustomShortcuts(GSettings* list, std::string program);

  GObjectPtr<GSettings> list_;
  std::string program_;
};

// Where the session needs none, or its desktop takes none.
class NoDesktopShortcuts : public DesktopShortcuts {
 public:
  bool available() override { return false; }
  bool set(std::uint32_t, std::uint32_t, std::uint32_t, const std::string&) override {
    return false;
  }
  void remove(std::uint32_t) override {}
};

// A combination in GNOME's accelerator form, for example "<Shift><Super>v".
std::string gnomeAccelerator(std::uint32_t key, std::uint32_t mods);

}  // namespace quillmar::gtk
