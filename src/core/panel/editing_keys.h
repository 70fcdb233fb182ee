// The panel's editing shortcuts (select all, undo, redo, cut, copy, paste), decided from the
// physical key position so that they work the same on every keyboard layout. The desktop backend
// translates its key events into these types and sends the action to the web view.
#pragma once

#include <optional>

#include "platform/web_view.h"

namespace quillmar {

enum class KeyEventType { KeyDown, Other };

// Key positions of the US layout's letters, whatever the active layout types there.
enum class PhysicalKey { A, Z, X, C, V, Other };

struct KeyModifiers {
  bool control = false;
  bool alt = false;
  bool super = false;
  bool shift = false;
};

// The action for a key press with Control as the only one of Control, Alt and Super; Shift only
// turns undo into redo. None when the panel should handle the event as usual.
std::optional<EditingAction> editingAction(KeyEventType type, PhysicalKey key,
                                           KeyModifiers modifiers);

}  // namespace quillmar
