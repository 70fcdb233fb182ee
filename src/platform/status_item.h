// The tray item and its menu, described as data the backend draws. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace quillmar {

enum class MenuAction { None, Pick, Open, ToggleRecord, StopQueue, Clear, Settings, Quit };

// Modifier flags of a key equivalent.
inline constexpr unsigned kMenuSuper = 0x100000;
inline constexpr unsigned kMenuShift = 0x20000;
inline constexpr unsigned kMenuAlt = 0x80000;
inline constexpr unsigned kMenuControl = 0x40000;

struct MenuEntry {
  bool separator = false;
  std::string title;
  bool enabled = true;  // an entry without an action is shown disabled
  MenuAction action = MenuAction::None;
  std::string acceleratorKey;  // "" for none
  unsigned modifiers = kMenuSuper;
  int tag = 0;
  bool operator==(const MenuEntry&) const = default;
};

enum class LayoutDirection { LeftToRight, RightToLeft };

// Icon geometry in points, origin at the lower left.
struct IconShape {
  Rect rect;
  double cornerRadius = 0;
  bool filled = false;
  double lineWidth = 0;  // for stroked shapes
  bool operator==(const IconShape&) const = default;
};

struct Icon {
  Size size;
  std::vector<IconShape> shapes;  // drawn in order, in black
  bool isTemplate = true;         // tinted by the desktop for its own appearance
};

class StatusItemDelegate {
 public:
  virtual ~StatusItemDelegate() = default;
  virtual void menuAction(MenuAction action, int tag) = 0;
  // The menu is about to be shown.
  virtual void trayMenuOpening() = 0;
};

class StatusItem {
 public:
  virtual ~StatusItem() = default;
  virtual void setIcon(const Icon& icon) = 0;
  virtual void setAccessibilityLabel(const std::string& label) = 0;
  // Replaces every entry; entries appear in the given order.
  virtual void setMenu(const std::vector<MenuEntry>& entries) = 0;
  virtual void setLayoutDirection(LayoutDirection direction) = 0;
  // The item's on-screen rectangle where the desktop tells it; none on most Linux trays.
  virtual std::optional<Rect> buttonFrame() = 0;
};

}  // namespace quillmar
