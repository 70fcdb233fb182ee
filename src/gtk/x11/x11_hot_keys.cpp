// X11HotKeys: XGrabKey on the root window, once per combination of the lock modifiers (Caps
// Lock, Num Lock) so that the shortcut works whatever their state; a grab another client holds
// fails with BadAccess, which is the desktop's refusal. A held key repeats its press; the
// repeats are dropped, so one physical press is one event.
#include "gtk/x11/x11_hot_keys.h"

#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include "gtk/glib_run_loop.h"
#include "gtk/x11/x11_util.h"

namespace quillmar::gtk {
namespace {

// How often a held shortcut key is checked for its release.
constexpr guint kReleasePollMs = 25;

bool isKeyDown(unsigned int keycode) {
  char keys[32] = {};
  XQueryKeymap(xdisplay(), keys);
  return keycode < 256 && (keys[keycode / 8] & (1 << (keycode % 8))) != 0;
}

std::optional<KeySym> keysymFor(std::uint32_t key) {
  if (key == kKeyV) return XK_v;
  if (key == kKeyC) return XK_c;
  return std::nullopt;
}

// The modifier bit Num Lock sits on (usually Mod2).
unsigned int numLockMask() {
  const std::unique_ptr<XModifierKeymap, decltype(&XFreeModifiermap)> map(
      XGetModifierMapping(xdisplay()), &XFreeModifiermap);
  KeyCode numLock = XKeysymToKeycode(xdisplay(), XK_Num_Lock);
  unsigned int mask = 0;
  for (int modifier = 0; modifier < 8 && numLock != 0 && map; ++modifier)
    for (int k = 0; k < map->max_keypermod; ++k)
      if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) mask = 1u << modifier;
  return mask;
}

}  // namespace

unsigned int xModifiers(std::uint32_t mods) {
  unsigned int mask = 0;
  if (mods & kModSuper) mask |= Mod4Mask;
  if (mods & kModAlt) mask |= Mod1Mask;
  if (mods & kModControl) mask |= ControlMask;
  if (mods & kModShift) mask |= ShiftMask;
  return mask;
}

X11HotKeys::X11HotKeys() {
  gdk_window_add_filter(gdk_get_default_root_window(), filterEvent, this);
}

X11HotKeys::~X11HotKeys() {
  for (const auto& [slot, grab] : grabs_) ungrab(grab, lockVariants().size());
  gdk_window_remove_filter(gdk_get_default_root_window(), filterEvent, this);
}

std::vector<unsigned int> X11HotKeys::lockVariants() const {
  unsigned int numLock = numLockMask();
  return {0, LockMask, numLock, numLock | LockMask};
}

bool X11HotKeys::registerHotKey(std::uint32_t slot, std::uint32_t key, std::uint32_t mods) {
  unregisterHotKey(slot);
  auto keysym = keysymFor(key);
  if (!keysym) return false;
  Grab grab{XKeysymToKeycode(xdisplay(), *keysym), xModifiers(mods)};
  if (grab.keycode == 0) return false;
  // One combination serves one slot, as the desktop refuses it to a second program.
  for (const auto& [other, held] : grabs_)
    if (held.keycode == grab.keycode && held.modifiers == grab.modifiers) return false;
  auto variants = lockVariants();
  for (std::size_t i = 0; i < variants.size(); ++i) {
    XErrorTrap trap;
    XGrabKey(xdisplay(), grab.keycode, grab.modifiers | variants[i], xroot(), False, GrabModeAsync,
             GrabModeAsync);
    if (trap.check() != 0) {
      ungrab(grab, i);
      return false;
    }
  }
  grabs_[slot] = grab;
  return true;
}

void X11HotKeys::unregisterHotKey(std::uint32_t slot) {
  auto found = grabs_.find(slot);
  if (found == grabs_.end()) return;
  ungrab(found->second, lockVariants().size());
  grabs_.erase(found);
}

void X11HotKeys::ungrab(const Grab& grab, std::size_t variants) {
  auto all = lockVariants();
  XErrorTrap trap;
  for (std::size_t i = 0; i < variants; ++i)
    XUngrabKey(xdisplay(), grab.keycode, grab.modifiers | all[i], xroot());
  trap.check();
}

GdkFilterReturn X11HotKeys::filterEvent(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  auto* event = static_cast<XEvent*>(xevent);
  if (event->type != KeyPress) return GDK_FILTER_CONTINUE;
  // The press turned the passive grab into a keyboard grab, which takes the focus from whatever
  // window had it: end it at once, so the focus is back where it was before the press is handled
  // (the panel is "key" again, and a paste reaches the application in front).
  XUngrabKeyboard(xdisplay(), event->xkey.time);
  XSync(xdisplay(), False);
  auto& keys = *static_cast<X11HotKeys*>(self);
  // The release goes to the focused window once the grab has ended, so it is not seen here: the
  // key counts as held until the keyboard's state says it is up, and a press of a key still held
  // is its auto-repeat.
  const unsigned int keycode = event->xkey.keycode;
  if (keys.held_.contains(keycode) && isKeyDown(keycode)) return GDK_FILTER_REMOVE;
  keys.held_.insert(keycode);
  keys.pressed(keycode, event->xkey.state);
  keys.watchReleases();
  return GDK_FILTER_REMOVE;
}

void X11HotKeys::watchReleases() {
  if (releasePoll_) return;
  releasePoll_ = GSourceId(g_timeout_add(
      kReleasePollMs,
      +[](gpointer self) -> gboolean {
        auto& keys = *static_cast<X11HotKeys*>(self);
        std::erase_if(keys.held_, [](unsigned int keycode) { return !isKeyDown(keycode); });
        if (!keys.held_.empty()) return G_SOURCE_CONTINUE;
        keys.releasePoll_.released();
        return G_SOURCE_REMOVE;
      },
      this));
}

void X11HotKeys::pressed(unsigned int keycode, unsigned int state) {
  unsigned int relevant = (ShiftMask | ControlMask | Mod1Mask | Mod4Mask);
  std::uint32_t slot = 0;
  for (const auto& [candidate, grab] : grabs_)
    if (grab.keycode == keycode && grab.modifiers == (state & relevant)) slot = candidate;
  if (!handler_) return;
  // Handed to the main loop at idle priority: the focus changes of the ended grab, already
  // queued, are handled first.
  auto* press = new Press{alive_, this, slot};
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, deliver, press,
                  [](gpointer p) { delete static_cast<Press*>(p); });
}

gboolean X11HotKeys::deliver(gpointer data) {
  auto* press = static_cast<Press*>(data);
  if (press->alive.lock() && press->keys->handler_)
    runGuarded([press] { press->keys->handler_(press->slot); }, "hot key");
  return G_SOURCE_REMOVE;
}

}  // namespace quillmar::gtk
