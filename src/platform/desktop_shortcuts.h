// Shortcuts kept in the desktop's own keyboard settings, each running the program with an argument
// ("--toggle", "--next"): for sessions where no program can grab keys and no portal binds them
// (GNOME on Wayland before its GlobalShortcuts portal). Written only once the user agreed. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>

namespace quillmar {

class DesktopShortcuts {
 public:
  virtual ~DesktopShortcuts() = default;
  // Whether this session needs such shortcuts and its desktop takes them.
  virtual bool available() = 0;
  // Adds the shortcut of `slot` running the program with `argument` on (key, mods), or changes
  // it to that; false when the desktop's settings cannot be written.
  virtual bool set(std::uint32_t slot, std::uint32_t key, std::uint32_t mods,
                   const std::string& argument) = 0;
  // Removes the shortcut of `slot`, if the program added one.
  virtual void remove(std::uint32_t slot) = 0;
};

}  // namespace quillmar
