// LoginItem as an XDG autostart entry: the desktop starts every entry of
// $XDG_CONFIG_HOME/autostart when the user logs in.
#include "gtk/xdg_login_item.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <glib.h>
#include <glib/gstdio.h>

#include "gtk/gobject_ptr.h"

namespace quillmar::gtk {
namespace {

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

// The Exec key quotes the program: inside quotes `"`, `` ` ``, `$` and `\` take a backslash, and
// the key file's own escaping then doubles every backslash; `%` is written `%%`.
std::string execValue(const std::string& program) {
  std::string quoted = "\"";
  for (const char c : program) {
    if (c == '"' || c == '`' || c == '$') {
      quoted += "\\\\";
      quoted += c;
    } else if (c == '\\') {
      quoted += "\\\\\\\\";
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string entryText(const std::string& program) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quillmar\n"
         "Comment=Clipboard history\n"
         "Exec=" +
         execValue(program) +
         "\n"
         "Icon=quillmar\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool keyIs(GKeyFile* file, const char* key, bool value) {
  GError* error = nullptr;
  const bool found = g_key_file_get_boolean(file, G_KEY_FILE_DESKTOP_GROUP, key, &error);
  const GErrorPtr missing(error);
  return !missing && found == value;
}

}  // namespace

XdgLoginItem::XdgLoginItem(std::string entryFile, std::string program)
    : entryFile_(std::move(entryFile)), program_(std::move(program)) {}

std::string XdgLoginItem::standardEntryFile() {
  return std::string(g_get_user_config_dir()) + "/autostart/quillmar.desktop";
}

std::string XdgLoginItem::runningProgram() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : path.string();
}

// An entry the user switched off in the desktop's settings (Hidden, or GNOME's own key) is
// disabled even though its file is there.
bool XdgLoginItem::isEnabled() {
  std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), entryFile_.c_str(), G_KEY_FILE_NONE, nullptr))
    return false;
  return !keyIs(file.get(), G_KEY_FILE_DESKTOP_KEY_HIDDEN, true) &&
         !keyIs(file.get(), "X-GNOME-Autostart-enabled", false);
}

std::optional<std::string> XdgLoginItem::enable() {
  if (program_.empty()) return "The program's own path is unknown.";
  GCharPtr folder(g_path_get_dirname(entryFile_.c_str()));
  if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
    return std::string("Cannot create ") + folder.get() + ": " + std::strerror(errno);
  }
  const std::string text = entryText(program_);
  GError* error = nullptr;
  const bool written =
      g_file_set_contents_full(entryFile_.c_str(), text.c_str(), static_cast<gssize>(text.size()),
                               G_FILE_SET_CONTENTS_CONSISTENT, 0644, &error);
  const GErrorPtr failure(error);
  if (!written) return std::string(failure ? failure->message : "Cannot write the entry");
  return std::nullopt;
}

std::optional<std::string> XdgLoginItem::disable() {
  if (g_unlink(entryFile_.c_str()) != 0 && errno != ENOENT) {
    return "Cannot remove " + entryFile_ + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

}  // namespace quillmar::gtk
