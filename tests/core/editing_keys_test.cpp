/*
 * Checks the mapping from a key event to an editing action such as copy or undo. The function
 * depends only on its three arguments, so the tests need no fixture and walk through two tables:
 * combinations that give an action, and ones that give none and stay available to the panel.
 */
#include "core/panel/editing_keys.h"

#include <gtest/gtest.h>

#include <optional>

namespace quillmar {
namespace {

// Modifiers not named here keep their default of false.
constexpr KeyModifiers kControl{.control = true};
constexpr KeyModifiers kControlShift{.control = true, .shift = true};

// Shift changes the meaning of Z alone, from undo to redo. With C and A it is ignored, so the
// plain action still applies.
TEST(EditingKeys, ControlWithAPhysicalKeyMapsToItsAction) {
  struct Case {
    PhysicalKey key;
    KeyModifiers modifiers;
    EditingAction action;
  } cases[] = {
      {PhysicalKey::A, kControl, EditingAction::SelectAll},
      {PhysicalKey::Z, kControl, EditingAction::Undo},
      {PhysicalKey::Z, kControlShift, EditingAction::Redo},
      {PhysicalKey::X, kControl, EditingAction::Cut},
      {PhysicalKey::C, kControl, EditingAction::Copy},
      {PhysicalKey::V, kControl, EditingAction::Paste},
      {PhysicalKey::C, kControlShift, EditingAction::Copy},
      {PhysicalKey::A, kControlShift, EditingAction::SelectAll},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(editingAction(KeyEventType::KeyDown, c.key, c.modifiers), c.action)
        << int(c.key) << " shift " << c.modifiers.shift;
  }
}

// Control has to be held without Alt or Super, even for a key that is otherwise mapped:
// Control+Alt+Z is not an undo. Control is also required, and only a key going down counts, so
// that one stroke does not act twice.
TEST(EditingKeys, OtherModifiersKeysAndEventsAreLeftToThePanel) {
  struct Case {
    KeyEventType type;
    PhysicalKey key;
    KeyModifiers modifiers;
  } cases[] = {
      {KeyEventType::KeyDown, PhysicalKey::Z, {.control = true, .alt = true}},
      {KeyEventType::KeyDown, PhysicalKey::C, {.control = true, .super = true}},
      {KeyEventType::KeyDown, PhysicalKey::C, {.super = true}},
      {KeyEventType::KeyDown, PhysicalKey::V, {.alt = true}},
      {KeyEventType::KeyDown, PhysicalKey::A, {}},
      {KeyEventType::KeyDown, PhysicalKey::A, {.shift = true}},
      // The key typing "a" on another layout sits at another position.
      {KeyEventType::KeyDown, PhysicalKey::Other, kControl},
      {KeyEventType::Other, PhysicalKey::C, kControl},
  };
  for (const auto& c : cases) {
    // An empty result means "not an editing key", which the caller can tell apart from every
    // action.
    EXPECT_EQ(editingAction(c.type, c.key, c.modifiers), std::nullopt) << int(c.key);
  }
}

}  // namespace
}  // namespace quillmar
