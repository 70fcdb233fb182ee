// PortalHotKeys over the GlobalShortcuts portal: CreateSession, then BindShortcuts with every
// recorded slot; a change of the shortcuts closes that session and binds in a new one, since a
// session binds once. The shortcuts also go in CreateSession's "shortcuts" option, the only place
// KDE Plasma 5.27 reads them from; a shortcut counts as bound only once the portal lists it.
// Activated signals of the current session become presses; the descriptions in the BindShortcuts
// response and in later ShortcutsChanged signals become the labels.
#include "gtk/portal/portal_hot_keys.h"

#include <utility>

#include "gtk/glib_run_loop.h"

namespace quillmar::gtk {
namespace {

constexpr const char* kGlobalShortcuts = "org.freedesktop.portal.GlobalShortcuts";

// What the desktop shows in its shortcut settings for each slot.
const char* description(std::uint32_t slot) {
  return slot == 1 ? "Show or hide the clipboard history"
                   : "Paste the next clip of the paste queue";
}

bool listsShortcut(GVariant* shortcuts, const std::string& id) {
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* listed = nullptr;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &listed, nullptr)) {
    if (id == listed) return true;
  }
  return false;
}

}  // namespace

std::string shortcutId(std::uint32_t slot) { return "slot" + std::to_string(slot); }

std::string preferredTrigger(std::uint32_t key, std::uint32_t mods) {
  std::string trigger;
  if (mods & kModControl) trigger += "CTRL+";
  if (mods & kModAlt) trigger += "ALT+";
  if (mods & kModShift) trigger += "SHIFT+";
  if (mods & kModSuper) trigger += "LOGO+";
  return trigger + (key == kKeyC ? "c" : "v");
}

std::unique_ptr<PortalHotKeys> PortalHotKeys::create() {
  auto portal = PortalClient::connect(kGlobalShortcuts);
  if (!portal) return nullptr;
  return std::unique_ptr<PortalHotKeys>(new PortalHotKeys(std::move(portal)));
}

PortalHotKeys::~PortalHotKeys() { portal_->closeSession(session_); }

PortalHotKeys::PortalHotKeys(std::unique_ptr<PortalClient> portal) : portal_(std::move(portal)) {
  portal_->subscribe("Activated", [this](GVariant* parameters) { activated(parameters); });
  portal_->subscribe("ShortcutsChanged", [this](GVariant* parameters) { reassigned(parameters); });
}

bool PortalHotKeys::registerHotKey(std::uint32_t slot, std::uint32_t key, std::uint32_t mods) {
  auto found = bindings_.find(slot);
  if (found != bindings_.end()) {
    if (found->second.key == key && found->second.mods == mods) return true;
    labelDropped_ |= !found->second.trigger.empty();
  }
  bindings_[slot] = Binding{key, mods, {}};
  scheduleBind();
  return true;
}

void PortalHotKeys::unregisterHotKey(std::uint32_t slot) {
  auto found = bindings_.find(slot);
  if (found == bindings_.end()) return;
  labelDropped_ |= !found->second.trigger.empty();
  bindings_.erase(found);
  scheduleBind();
}

std::optional<std::string> PortalHotKeys::assignment(std::uint32_t key, std::uint32_t mods) {
  for (const auto& [slot, binding] : bindings_) {
    if (binding.key == key && binding.mods == mods && !binding.trigger.empty())
      return binding.trigger;
  }
  return std::nullopt;
}

// The settings register both slots back to back: they are bound together.
void PortalHotKeys::scheduleBind() {
  if (bindSoon_) return;
  bindSoon_ = GSourceId(g_idle_add(
      [](gpointer self) -> gboolean {
        auto* keys = static_cast<PortalHotKeys*>(self);
        keys->bindSoon_.released();
        runGuarded([keys] { keys->bind(); }, "binding the shortcuts");
        return G_SOURCE_REMOVE;
      },
      this));
}

void PortalHotKeys::bind() {
  portal_->closeSession(std::exchange(session_, {}));
  bound_ = false;
  // A combination given up takes the desktop's description with it.
  if (std::exchange(labelDropped_, false) && assignmentHandler_) assignmentHandler_();
  if (bindings_.empty()) return;
  const std::string token = PortalClient::token();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "session_handle_token",
                        g_variant_new_string(PortalClient::token().c_str()));
  g_variant_builder_add(&options, "{sv}", "shortcuts", shortcutList());
  portal_->request(
      "CreateSession", g_variant_new("(a{sv})", &options), token,
      [this](GVariant* results) {
        const gchar* handle = nullptr;
        if (!g_variant_lookup(results, "session_handle", "&s", &handle)) return;
        session_ = handle;
        bindShortcuts();
      },
      [] { g_message("the GlobalShortcuts portal refused a session: no global shortcuts"); });
}

GVariant* PortalHotKeys::shortcutList() const {
  GVariantBuilder shortcuts;
  g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
  for (const auto& [slot, binding] : bindings_) {
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&details, "{sv}", "description", g_variant_new_string(description(slot)));
    g_variant_builder_add(
        &details, "{sv}", "preferred_trigger",
        g_variant_new_string(preferredTrigger(binding.key, binding.mods).c_str()));
    g_variant_builder_add(&shortcuts, "(sa{sv})", shortcutId(slot).c_str(), &details);
  }
  return g_variant_builder_end(&shortcuts);
}

void PortalHotKeys::bindShortcuts() {
  const std::string token = PortalClient::token();
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  portal_->request(
      "BindShortcuts",
      g_variant_new("(o@a(sa{sv})sa{sv})", session_.c_str(), shortcutList(), "", &options), token,
      [this](GVariant* results) { assigned(results); },
      [] { g_message("the GlobalShortcuts portal did not bind the shortcuts"); });
}

void PortalHotKeys::assigned(GVariant* results) {
  GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
  std::size_t listed = 0;
  if (shortcuts) {
    describe(shortcuts);
    for (const auto& [slot, binding] : bindings_)
      listed += listsShortcut(shortcuts, shortcutId(slot)) ? 1 : 0;
    g_variant_unref(shortcuts);
  }
  bound_ = listed == bindings_.size();
  if (bound_)
    g_message("global shortcuts bound through the GlobalShortcuts portal");
  else
    g_message("the GlobalShortcuts portal bound %zu of the %zu shortcuts", listed,
              bindings_.size());
}

// The user changed an assignment in the desktop's own settings.
void PortalHotKeys::reassigned(GVariant* parameters) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(oa(sa{sv}))"))) return;
  const gchar* session = nullptr;
  GVariant* shortcuts = nullptr;
  g_variant_get(parameters, "(&o@a(sa{sv}))", &session, &shortcuts);
  if (session_ == session) describe(shortcuts);
  g_variant_unref(shortcuts);
}

// The desktop's description of each assignment becomes that slot's label; the core hears of it
// when one of them is new.
void PortalHotKeys::describe(GVariant* shortcuts) {
  bool changed = false;
  GVariantIter iter;
  g_variant_iter_init(&iter, shortcuts);
  const gchar* id = nullptr;
  GVariant* details = nullptr;
  while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &details)) {
    const gchar* trigger = nullptr;
    for (auto& [slot, binding] : bindings_) {
      if (shortcutId(slot) == id &&
          g_variant_lookup(details, "trigger_description", "&s", &trigger) &&
          binding.trigger != trigger) {
        binding.trigger = trigger;
        changed = true;
      }
    }
    g_variant_unref(details);
  }
  if (changed && assignmentHandler_) assignmentHandler_();
}

void PortalHotKeys::activated(GVariant* parameters) {
  const gchar* session = nullptr;
  const gchar* id = nullptr;
  g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
  if (session_ != session || !handler_) return;
  for (const auto& [slot, binding] : bindings_) {
    if (shortcutId(slot) == id) handler_(slot);
  }
}

}  // namespace quillmar::gtk
