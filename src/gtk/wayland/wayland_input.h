// Paste on Wayland sessions: the virtual-keyboard protocol types the paste chord into the
// application in front where the compositor offers it; elsewhere paste leaves the clip on the
// clipboard for the user to paste.
#pragma once

#include <functional>
#include <memory>

#include "platform/input.h"

struct zwp_virtual_keyboard_v1;

namespace quillmar::gtk {

class WaylandSession;

class VirtualKeyboardInput : public InputSynth {
 public:
  // Null when the compositor offers no virtual keyboard. `beforePaste` runs before each chord
  // (it offers the clipboard as the primary selection too, which terminals paste).
  static std::unique_ptr<VirtualKeyboardInput> create(WaylandSession& session,
                                                      std::function<void()> beforePaste);
  ~VirtualKeyboardInput() override;
  VirtualKeyboardInput(const VirtualKeyboardInput&) = delete;
  VirtualKeyboardInput& operator=(const VirtualKeyboardInput&) = delete;

  // The compositor grants the protocol to any client: there is nothing to ask for.
  bool isTrusted() override { return true; }
  // Shift+Insert, as on X11: GTK, Qt, browsers and terminals all take it as paste.
  void postPasteKeystroke() override;
  bool postsKeystrokes() override { return true; }

 private:
  // Owns the keyboard; destroyed with the protocol's request (set in the source file, which has
  // the generated protocol code).
  using Keyboard = std::unique_ptr<zwp_virtual_keyboard_v1, void (*)(zwp_virtual_keyboard_v1*)>;

  VirtualKeyboardInput(WaylandSession& session, Keyboard keyboard, std::uint32_t shiftMask,
                       std::function<void()> beforePaste);
  void key(std::uint32_t code, bool down);

  WaylandSession& session_;
  Keyboard keyboard_;
  std::uint32_t shiftMask_;
  std::function<void()> beforePaste_;
};

// No way to type into other applications: paste puts the clip on the clipboard and hides the
// panel, and the page tells the user to press the paste key.
class ClipboardOnlyInput : public InputSynth {
 public:
  bool isTrusted() override { return true; }
  void postPasteKeystroke() override {}
  bool postsKeystrokes() override { return false; }
};

}  // namespace quillmar::gtk
