// The shortcut registry: which combination each slot asked for, which ones the desktop granted,
// and the hand-over of presses to the main queue.
#include "core/hotkeys/hot_keys.h"

#include <algorithm>

namespace quillmar {

const std::vector<Shortcut> kShortcuts = {
    {"shift-cmd-v", kKeyV, kModSuper | kModShift, false},
    {"opt-cmd-v", kKeyV, kModSuper | kModAlt, true},
    {"ctrl-cmd-v", kKeyV, kModSuper | kModControl, false},
    {"ctrl-opt-v", kKeyV, kModAlt | kModControl, false},
    {"shift-opt-v", kKeyV, kModShift | kModAlt, false},
    {"shift-cmd-c", kKeyC, kModSuper | kModShift, false},
};

HotKeys::HotKeys(HotKeyService& service, RunLoop& loop) : service_(service), loop_(loop) {}

bool HotKeys::set(std::uint32_t slot, const std::string& id) {
  install();
  if (auto known = ids_.find(slot); known != ids_.end() && known->second == id) {
    if (!isOn(slot)) tryRegister(slot, id);
    return isOn(slot);
  }
  ids_[slot] = id;
  if (registered_.erase(slot) > 0) service_.unregisterHotKey(slot);
  // An id that names no row leaves the slot without a shortcut, which is not an error.
  return tryRegister(slot, id) ||
         std::ranges::find(kShortcuts, id, &Shortcut::id) == kShortcuts.end();
}

bool HotKeys::retryRefused() {
  bool gained = false;
  for (const auto& [slot, id] : ids_) {
    if (!isOn(slot)) gained = tryRegister(slot, id) || gained;
  }
  return gained;
}

bool HotKeys::tryRegister(std::uint32_t slot, const std::string& id) {
  auto row = std::ranges::find(kShortcuts, id, &Shortcut::id);
  if (row == kShortcuts.end() || !service_.registerHotKey(slot, row->key, row->mods)) return false;
  registered_.insert(slot);
  return true;
}

bool HotKeys::isOn(std::uint32_t slot) const {
  auto known = ids_.find(slot);
  if (known == ids_.end() || known->second.empty()) return true;
  return registered_.contains(slot);
}

std::string HotKeys::label(const Shortcut& shortcut) {
  std::string label;
  if (shortcut.mods & kModControl) label += "Ctrl+";
  if (shortcut.mods & kModShift) label += "Shift+";
  if (shortcut.mods & kModAlt) label += "Alt+";
  if (shortcut.mods & kModSuper) label += "Super+";
  return label + (shortcut.key == kKeyC ? "C" : shortcut.key == kKeyV ? "V" : "?");
}

Json HotKeys::choices() const {
  Json rows = Json::array();
  for (const auto& row : kShortcuts) {
    const std::string label = service_.assignment(row.key, row.mods).value_or(HotKeys::label(row));
    rows.push_back({{"id", row.id}, {"label", label}, {"next", row.next}});
  }
  return rows;
}

void HotKeys::install() {
  if (installed_) return;
  installed_ = true;
  std::weak_ptr<const HotKeys*> alive = alive_;
  service_.setPressHandler([alive](std::uint32_t slot) {
    if (auto self = alive.lock()) (*self)->pressed(slot);
  });
  service_.setAssignmentHandler([alive] {
    if (auto self = alive.lock()) (*self)->later(&HotKeys::onAssigned);
  });
}

void HotKeys::pressed(std::uint32_t slot) const {
  later(slot == kNextSlot ? &HotKeys::onNext : &HotKeys::onOpen);
}

// The handlers may run inside the desktop's event dispatch, so the callbacks wait for the main
// queue; they are looked up only then, so a callback assigned meanwhile is the one that runs.
void HotKeys::later(std::function<void()> HotKeys::*callback) const {
  std::weak_ptr<const HotKeys*> alive = alive_;
  loop_.post([alive, callback] {
    auto self = alive.lock();
    if (!self) return;
    const auto& run = (*self)->*callback;
    if (run) run();
  });
}

}  // namespace quillmar
