// PortalHotKeys: the two shortcuts through the desktop portal's GlobalShortcuts interface, for
// Wayland sessions, where a key grab only reaches X11 windows. The program proposes its
// combinations; the desktop (and the user, in its dialog) decides, and the desktop's own
// description of each assignment is the label the page shows.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "gtk/gobject_ptr.h"
#include "gtk/portal/portal_client.h"
#include "platform/hot_keys.h"

namespace quillmar::gtk {

class PortalHotKeys : public HotKeyService {
 public:
  // Null when the session's portal has no GlobalShortcuts.
  static std::unique_ptr<PortalHotKeys> create();
  ~PortalHotKeys() override;
  PortalHotKeys(const PortalHotKeys&) = delete;
  PortalHotKeys& operator=(const PortalHotKeys&) = delete;

  void setPressHandler(PressHandler handler) override { handler_ = std::move(handler); }
  // Recorded at once and bound with the others when the main loop is next idle: the portal
  // decides asynchronously, so the registration is not refused here.
  bool registerHotKey(std::uint32_t slot, std::uint32_t key, std::uint32_t mods) override;
  void unregisterHotKey(std::uint32_t slot) override;
  std::optional<std::string> assignment(std::uint32_t key, std::uint32_t mods) override;
  void setAssignmentHandler(AssignmentHandler handler) override {
    assignmentHandler_ = std::move(handler);
  }

  // Whether the portal lists every recorded slot as bound (tests).
  bool bound() const { return bound_; }

 private:
  struct Binding {
    std::uint32_t key;
    std::uint32_t mods;
    std::string trigger;  // the portal's description of the assignment, once known
  };

  explicit PortalHotKeys(std::unique_ptr<PortalClient> portal);
  void scheduleBind();
  void bind();
  // Every recorded slot with its description and proposed combination.
  GVariant* shortcutList() const;
  void bindShortcuts();
  void assigned(GVariant* results);
  void reassigned(GVariant* parameters);
  void describe(GVariant* shortcuts);
  void activated(GVariant* parameters);

  std::unique_ptr<PortalClient> portal_;
  PressHandler handler_;
  AssignmentHandler assignmentHandler_;
  std::map<std::uint32_t, Binding> bindings_;
  std::string session_;
  bool bound_ = false;
  bool labelDropped_ = false;  // a described combination was given up since the last bind
  GSourceId bindSoon_;
};

// The portal's identifier of a slot's shortcut, and back.
std::string shortcutId(std::uint32_t slot);
// A combination in the portal's trigger form, for example "SHIFT+LOGO+v".
std::string preferredTrigger(std::uint32_t key, std::uint32_t mods);

}  // namespace quillmar::gtk
