// The six selectable global shortcuts and the registry of the two slots that use them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/hot_keys.h"
#include "platform/run_loop.h"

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

  std::function<void()> onOpen;
  std::function<void()> onNext;

  // Makes `slot` use the shortcut `id`; false when the desktop refused the combination.
  bool set(std::uint32_t slot, const std::string& id);
  bool isOn(std::uint32_t slot) const;
  // The label of a row as this desktop writes it.
  std::string label(const Shortcut& shortcut) const;

 private:
  void install();

  HotKeyService& service_;
  RunLoop& loop_;
  std::map<std::uint32_t, bool> refs_;  // slots with a live registration
  std::map<std::uint32_t, std::string> ids_;
  bool installed_ = false;
};

}  // namespace quillmar
