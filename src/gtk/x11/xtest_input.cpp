// XTestInput: XTestFakeKeyEvent for the paste chord.
#include "gtk/x11/xtest_input.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <array>
#include <memory>

#include "gtk/x11/x11_clipboard.h"
#include "gtk/x11/x11_util.h"

namespace quillmar::gtk {
namespace {

void sendKey(KeyCode keycode, bool down) {
  // The last argument is a delay in milliseconds; CurrentTime is 0, so the key goes out at once.
  XTestFakeKeyEvent(xdisplay(), keycode, down ? True : False, CurrentTime);
}

// Releases every modifier key that is down, so the chord arrives on its own.
void releaseHeldModifiers() {
  std::array<char, 32> keys{};
  XQueryKeymap(xdisplay(), keys.data());
  const std::unique_ptr<XModifierKeymap, decltype(&XFreeModifiermap)> map(
      XGetModifierMapping(xdisplay()), &XFreeModifiermap);
  // The map holds max_keypermod slots for each of the 8 modifiers, with 0 in unused ones.
  for (int i = 0; map && i < 8 * map->max_keypermod; ++i) {
    KeyCode keycode = map->modifiermap[i];
    // The keymap has one bit per keycode: keycode 50 is bit 2 of byte 6.
    if (keycode != 0 && (keys[keycode / 8] & (1 << (keycode % 8)))) sendKey(keycode, false);
  }
}

}  // namespace

bool XTestInput::isTrusted() {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  return XTestQueryExtension(xdisplay(), &eventBase, &errorBase, &major, &minor) == True;
}

void XTestInput::postPasteKeystroke() {
  if (!isTrusted()) return;
  clipboard_.mirrorToPrimary();
  // A Ctrl still held would turn the chord into Ctrl+Shift+Insert.
  releaseHeldModifiers();
  KeyCode shift = XKeysymToKeycode(xdisplay(), XK_Shift_L);
  KeyCode insert = XKeysymToKeycode(xdisplay(), XK_Insert);
  // Shift goes down first and up last, so both Insert events carry it.
  sendKey(shift, true);
  sendKey(insert, true);
  sendKey(insert, false);
  sendKey(shift, false);
  XFlush(xdisplay());
}

}  // namespace quillmar::gtk
