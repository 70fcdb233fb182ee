// X11HotKeys: global shortcuts as passive key grabs on the root window.
#pragma once

#include <gdk/gdk.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "gtk/gobject_ptr.h"
#include "platform/hot_keys.h"

namespace quillmar::gtk {

class X11HotKeys : public HotKeyService {
 public:
  X11HotKeys();
  ~X11HotKeys() override;
  X11HotKeys(const X11HotKeys&) = delete;
  X11HotKeys& operator=(const X11HotKeys&) = delete;

  void setPressHandler(PressHandler handler) override { handler_ = std::move(handler); }
  bool registerHotKey(std::uint32_t slot, std::uint32_t key, std::uint32_t mods) override;
  void unregisterHotKey(std::uint32_t slot) override;
  // The grabbed combination is the one the program chose.
  std::optional<std::string> assignment(std::uint32_t, std::uint32_t) override {
    return std::nullopt;
  }
  void setAssignmentHandler(AssignmentHandler) override {}

 private:
  struct Grab {
    unsigned int keycode;
    unsigned int modifiers;  // X modifier mask, without the lock variants
  };
  struct Press {
    std::weak_ptr<bool> alive;
    X11HotKeys* keys;
    std::uint32_t slot;
  };
  static GdkFilterReturn filterEvent(GdkXEvent* xevent, GdkEvent*, gpointer self);
  static gboolean deliver(gpointer press);
  void pressed(unsigned int keycode, unsigned int state);
  std::vector<unsigned int> lockVariants() const;
  void ungrab(const Grab& grab, std::size_t variants);
  void watchReleases();

  PressHandler handler_;
  std::map<std::uint32_t, Grab> grabs_;                         // by slot
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for presses still queued
  std::set<unsigned int> held_;  // key codes pressed and not yet released
  GSourceId releasePoll_;
};

// The X modifier mask for a shortcut's modifier bits.
unsigned int xModifiers(std::uint32_t mods);

}  // namespace quillmar::gtk
