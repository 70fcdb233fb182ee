// Which editing action a key press in the panel asks for, decided by physical key position.
#include "core/panel/editing_keys.h"

namespace quillmar {

std::optional<EditingAction> editingAction(KeyEventType type, PhysicalKey key,
                                           KeyModifiers modifiers) {
  const bool onlyControl = modifiers.control && !modifiers.alt && !modifiers.super;
  if (type != KeyEventType::KeyDown || !onlyControl) return std::nullopt;
  switch (key) {
    case PhysicalKey::A:
      return EditingAction::SelectAll;
    case PhysicalKey::Z:
      return modifiers.shift ? EditingAction::Redo : EditingAction::Undo;
    case PhysicalKey::X:
      return EditingAction::Cut;
    case PhysicalKey::C:
      return EditingAction::Copy;
    case PhysicalKey::V:
      return EditingAction::Paste;
    case PhysicalKey::Other:
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace quillmar
