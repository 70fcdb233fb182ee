// VirtualKeyboardInput on zwp_virtual_keyboard_v1: the keyboard carries a keymap of its own (the
// default layout compiled by xkbcommon), so its key codes mean the same to every client.
#include "gtk/wayland/wayland_input.h"

#include <glib.h>
#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <optional>
#include <string>

#include "gtk/unique_fd.h"
#include "gtk/wayland/wayland_ptr.h"
#include "gtk/wayland/wayland_session.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace quillmar::gtk {
namespace {

// Text and mask have to come from the same compiled keymap, since a modifier's bit position has
// meaning only within that keymap.
struct Keymap {
  std::string text;
  std::uint32_t shiftMask = 0;
};

std::optional<Keymap> defaultKeymap() {
  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!context) return std::nullopt;
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::optional<Keymap> result;
  if (keymap) {
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    xkb_mod_index_t shift = xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    // The string copies the text before it is freed below. The mask is one bit at the modifier's
    // index: index 0 gives 1, index 2 would give 4. Without a Shift modifier the chord cannot be
    // typed, so the result stays empty.
    if (text && shift != XKB_MOD_INVALID) result = Keymap{text, 1u << shift};
    std::free(text);
    xkb_keymap_unref(keymap);
  }
  xkb_context_unref(context);
  return result;
}

// The keymap travels as a file descriptor; the text ends with its NUL.
bool sendKeymap(zwp_virtual_keyboard_v1* keyboard, const std::string& text) {
  const UniqueFd fd(memfd_create("quillmar-keymap", MFD_CLOEXEC));
  if (!fd) return false;
  const std::size_t size = text.size() + 1;
  // A short write counts as failure, so the compositor is never handed a truncated keymap.
  bool written = write(fd.get(), text.c_str(), size) == static_cast<ssize_t>(size);
  if (written) {
    // libwayland duplicates the descriptor when it queues the request, so fd may close on return
    // although the session is flushed only later.
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd.get(), size);
  }
  return written;
}

// Wraps around after 2^32 ms, about 49.7 days of the monotonic clock.
std::uint32_t milliseconds() { return static_cast<std::uint32_t>(g_get_monotonic_time() / 1000); }

}  // namespace

std::unique_ptr<VirtualKeyboardInput> VirtualKeyboardInput::create(
    WaylandSession& session, std::function<void()> beforePaste) {
  if (!session.seat()) return nullptr;
  const WaylandPtr<zwp_virtual_keyboard_manager_v1, zwp_virtual_keyboard_manager_v1_destroy>
      manager(static_cast<zwp_virtual_keyboard_manager_v1*>(
          session.bind(zwp_virtual_keyboard_manager_v1_interface, 1)));
  if (!manager) return nullptr;
  auto keymap = defaultKeymap();
  Keyboard keyboard(nullptr, zwp_virtual_keyboard_v1_destroy);
  if (keymap) {
    keyboard.reset(
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager.get(), session.seat()));
    // The protocol takes key events only after a keymap, so a keyboard that got none is dropped
    // and create() returns null.
    if (!sendKeymap(keyboard.get(), keymap->text)) keyboard.reset();
  } else {
    g_warning("cannot compile a keymap for the virtual keyboard");
  }
  // Runs on the failure paths too, so that a destroy request queued by the reset above goes out.
  session.flush();
  if (!keyboard) return nullptr;
  return std::unique_ptr<VirtualKeyboardInput>(new VirtualKeyboardInput(
      session, std::move(keyboard), keymap->shiftMask, std::move(beforePaste)));
}

VirtualKeyboardInput::VirtualKeyboardInput(WaylandSession& session, Keyboard keyboard,
                                           std::uint32_t shiftMask,
                                           std::function<void()> beforePaste)
    : session_(session),
      keyboard_(std::move(keyboard)),
      shiftMask_(shiftMask),
      beforePaste_(std::move(beforePaste)) {}

VirtualKeyboardInput::~VirtualKeyboardInput() {
  // Left to the member's own destruction, the destroy request would be queued only after this
  // flush.
  keyboard_.reset();
  session_.flush();
}

// The code is a Linux input event code; the XKB keycode in the keymap is 8 higher, so KEY_INSERT
// (110) is 118 there.
void VirtualKeyboardInput::key(std::uint32_t code, bool down) {
  zwp_virtual_keyboard_v1_key(
      keyboard_.get(), milliseconds(), code,
      down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

// The virtual keyboard has its own state: keys the user still holds on the real one do not mix in.
void VirtualKeyboardInput::postPasteKeystroke() {
  if (beforePaste_) beforePaste_();
  key(KEY_LEFTSHIFT, true);
  // Modifier state is a request of its own: unless Shift is reported as depressed before Insert
  // goes down, clients see a plain Insert. The zeros are the latched and locked modifiers and the
  // layout group.
  zwp_virtual_keyboard_v1_modifiers(keyboard_.get(), shiftMask_, 0, 0, 0);
  key(KEY_INSERT, true);
  key(KEY_INSERT, false);
  key(KEY_LEFTSHIFT, false);
  zwp_virtual_keyboard_v1_modifiers(keyboard_.get(), 0, 0, 0, 0);
  session_.flush();
}

}  // namespace quillmar::gtk
