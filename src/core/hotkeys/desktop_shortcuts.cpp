// Shortcuts written into the desktop's own keyboard settings, where the program can neither grab
// keys nor have a portal bind them. Nothing is written before the user agrees (the settings'
// "desktopShortcuts" is "on"); "off" takes them out again; until asked ("ask") nothing is touched.
#include <algorithm>

#include "core/app/app.h"
#include "core/bridge/values.h"
#include "core/hotkeys/hot_keys.h"

namespace quillmar {

namespace {

struct DesktopSlot {
  std::uint32_t slot;
  const char* setting;   // the settings key of its shortcut
  const char* argument;  // what the desktop runs the program with
};

constexpr DesktopSlot kDesktopSlots[] = {{kOpenSlot, "shortcut", "--toggle"},
                                         {kNextSlot, "nextShortcut", "--next"}};

}  // namespace

std::optional<bool> App::syncDesktopShortcuts() {
  DesktopShortcuts& desktop = platform.desktopShortcuts();
  const auto choice = stringAt(settings, "desktopShortcuts");
  if (!desktop.available() || (choice != "on" && choice != "off")) return std::nullopt;
  bool written = true;
  for (const auto& [slot, setting, argument] : kDesktopSlots) {
    const auto row =
        std::ranges::find(kShortcuts, stringAt(settings, setting).value_or(""), &Shortcut::id);
    if (choice == "on" && row != kShortcuts.end())
      written = desktop.set(slot, row->key, row->mods, argument) && written;
    else
      desktop.remove(slot);
  }
  return choice == "on" && written;
}

}  // namespace quillmar
