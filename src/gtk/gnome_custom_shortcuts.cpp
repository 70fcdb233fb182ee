// GnomeCustomShortcuts over GSettings: each slot has its own relocatable custom-keybinding at a
// path named after the slot (name, command, binding), listed in the media-keys
// "custom-keybindings" array beside the user's own, which are left as they are.
#include "gtk/gnome_custom_shortcuts.h"

#include <algorithm>
#include <vector>

#include "platform/hot_keys.h"

namespace quillmar::gtk {
namespace {

// Keeps each shortcut in two places that must agree: three strings under the slot's own settings
// path, and that path's entry in the media-keys array. create() hands out an object only when both
// schemas are found, and the other methods rely on that check. set() writes the strings before it
// lists the path, while remove() takes the path out before it resets the strings, so a path is not
// listed ahead of its content.
constexpr const char* kMediaKeys = "org.gnome.settings-daemon.plugins.media-keys";
constexpr const char* kCustomKeybinding =
    "org.gnome.settings-daemon.plugins.media-keys.custom-keybinding";
constexpr const char* kListKey = "custom-keybindings";

// The default source is null when no schemas are found at all. The lookup also searches parent
// sources because of TRUE and returns a reference, which is dropped at once: afterwards the
// pointer is only compared with null.
bool installed(const char* schema) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* found = source ? g_settings_schema_source_lookup(source, schema, TRUE) : nullptr;
  if (found) g_settings_schema_unref(found);
  return found != nullptr;
}

std::vector<std::string> listed(GSettings* list) {
  gchar** paths = g_settings_get_strv(list, kListKey);
  std::vector<std::string> out(paths, paths + g_strv_length(paths));
  g_strfreev(paths);
  return out;
}

// The array borrows the characters of `paths`, so those strings must stay unchanged until the call
// returns. GLib finds the end by the closing null. False means the key is not writable.
bool writeList(GSettings* list, const std::vector<std::string>& paths) {
  std::vector<const gchar*> strv;
  for (const auto& path : paths) strv.push_back(path.c_str());
  strv.push_back(nullptr);
  return g_settings_set_strv(list, kListKey, strv.data());
}

// The schema has no fixed path, so one must be given here, and GSettings requires it to begin and
// end with a slash, as path() ensures.
GObjectPtr<GSettings> keybinding(std::uint32_t slot) {
  return GObjectPtr<GSettings>(
      g_settings_new_with_path(kCustomKeybinding, GnomeCustomShortcuts::path(slot).c_str()));
}

}  // namespace

// Control and Shift with kKeyC give "<Control><Shift>c". A key other than kKeyC comes out as "v",
// so callers must pass only the two supported keys.
std::string gnomeAccelerator(std::uint32_t key, std::uint32_t mods) {
  std::string accelerator;
  if (mods & kModControl) accelerator += "<Control>";
  if (mods & kModAlt) accelerator += "<Alt>";
  if (mods & kModShift) accelerator += "<Shift>";
  if (mods & kModSuper) accelerator += "<Super>";
  return accelerator + (key == kKeyC ? "c" : "v");
}

// The check has to come first: g_settings_new() aborts the program when its schema is missing.
std::unique_ptr<GnomeCustomShortcuts> GnomeCustomShortcuts::create(std::string program) {
  if (!installed(kMediaKeys) || !installed(kCustomKeybinding)) return nullptr;
  return std::unique_ptr<GnomeCustomShortcuts>(
      new GnomeCustomShortcuts(g_settings_new(kMediaKeys), std::move(program)));
}

// Takes over the caller's reference to `list` and releases it on destruction.
GnomeCustomShortcuts::GnomeCustomShortcuts(GSettings* list, std::string program)
    : list_(list), program_(std::move(program)) {}

std::string GnomeCustomShortcuts::path(std::uint32_t slot) {
  return "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/quillmar" +
         std::to_string(slot) + "/";
}

// The program's path is quoted for the shell GNOME runs the command with.
bool GnomeCustomShortcuts::set(std::uint32_t slot, std::uint32_t key, std::uint32_t mods,
                               const std::string& argument) {
  auto binding = keybinding(slot);
  GCharPtr quoted(g_shell_quote(program_.c_str()));
  const std::string command = std::string(quoted.get()) + " " + argument;
  const std::string name = "Quillmar " + argument;
  // The chain stops at the first string that cannot be written, and the path is then not added to
  // the array below.
  bool written =
      g_settings_set_string(binding.get(), "name", name.c_str()) &&
      g_settings_set_string(binding.get(), "command", command.c_str()) &&
      g_settings_set_string(binding.get(), "binding", gnomeAccelerator(key, mods).c_str());
  auto paths = listed(list_.get());
  // Setting a slot again rewrites its strings but leaves the array alone, so the path is not
  // listed twice.
  if (written && std::ranges::find(paths, path(slot)) == paths.end()) {
    paths.push_back(path(slot));
    written = writeList(list_.get(), paths);
  }
  // GSettings writes are asynchronous; this blocks until they are done, so they are not lost if
  // the process ends soon after.
  g_settings_sync();
  return written;
}

void GnomeCustomShortcuts::remove(std::uint32_t slot) {
  auto paths = listed(list_.get());
  // A slot that is not listed ends here, with no settings written.
  if (std::erase(paths, path(slot)) == 0) return;
  writeList(list_.get(), paths);
  auto binding = keybinding(slot);
  for (const char* key : {"name", "command", "binding"}) g_settings_reset(binding.get(), key);
  g_settings_sync();
}

}  // namespace quillmar::gtk
