// The six selectable global shortcuts and the registry of the two slots that use them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/hot_keys.h"
#include "platform/run_loop.h"
#include "platform/types.h"

namespace quillmar {

struct Shortcut {
  std::string id;
  std::uint32_t key = 0;
  std::uint32_t mods = 0;
  bool next = false;
};

extern const std::vector<Shortcut> kShortcuts;

inline constexpr std::uint32_t kOpenSlot = 1;
inline constexpr std::uint32_t kNextSlot = 2;

class HotKeys {
 public:
  HotKeys(HotKeyService& service, RunLoop& loop);
  HotKeys(const HotKeys&) = delete;
  HotKeys& operator=(const HotKeys&) = delete;

  // Run on the main queue after a press of the open or the paste-next shortcut.
  std::function<void()> onOpen;
  std::function<void()> onNext;
  // Run on the main queue when the desktop has described (again) what it assigned.
  std::function<void()> onAssigned;

  // Makes `slot` use the shortcut `id`; false when the desktop refused the combination. A
  // combination refused before is tried again, as the program that held it may have let go.
  bool set(std::uint32_t slot, const std::string& id);
  // Tries every refused combination again; true when one of them is now registered.
  bool retryRefused();
  // True when the slot has no shortcut requested, else whether it holds a live registration.
  bool isOn(std::uint32_t slot) const;
  // The label of a row, modifiers in the Linux order and names, for example "Shift+Super+V".
  static std::string label(const Shortcut& shortcut);
  // The table as the page offers it ({id, label, next} per row): a desktop that assigns the
  // shortcuts itself names them in its own words.
  Json choices() const;

 private:
  void install();
  bool tryRegister(std::uint32_t slot, const std::string& id);
  void pressed(std::uint32_t slot) const;
  void later(std::function<void()> HotKeys::*callback) const;

  HotKeyService& service_;
  RunLoop& loop_;
  std::set<std::uint32_t> registered_;        // slots with a live registration
  std::map<std::uint32_t, std::string> ids_;  // the id last requested per slot, refused or not
  bool installed_ = false;
  // Presses and posted work may outlive the registry; they check this token first.
  std::shared_ptr<const HotKeys*> alive_ = std::make_shared<const HotKeys*>(this);
};

}  // namespace quillmar
