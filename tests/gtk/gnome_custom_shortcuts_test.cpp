// GNOME custom keyboard shortcuts written through GSettings (on GLib's memory backend, so that no
// test touches the user's settings) with GNOME's own schemas: what GNOME's settings daemon reads.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtk/gnome_custom_shortcuts.h"
#include "platform/hot_keys.h"

namespace quillmar::gtk {
namespace {

constexpr const char* kProgram = "/opt/My Tools/it's/quillmar";

class GnomeCustomShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
    list_.reset(g_settings_new("org.gnome.settings-daemon.plugins.media-keys"));
    // The user's own shortcut, which must stay.
    const gchar* own[] = {
        "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/", nullptr};
    g_settings_set_strv(list_.get(), "custom-keybindings", own);
  }

  std::vector<std::string> listed() const {
    gchar** paths = g_settings_get_strv(list_.get(), "custom-keybindings");
    std::vector<std::string> out(paths, paths + g_strv_length(paths));
    g_strfreev(paths);
    return out;
  }
  static std::string value(std::uint32_t slot, const char* key) {
    GObjectPtr<GSettings> binding(
        g_settings_new_with_path("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding",
                                 GnomeCustomShortcuts::path(slot).c_str()));
    GCharPtr text(g_settings_get_string(binding.get(), key));
    return text.get();
  }

  GObjectPtr<GSettings> list_;
};

TEST_F(GnomeCustomShortcutsTest, AddsChangesAndRemovesTheProgramsShortcutsBesideTheUsers) {
  auto shortcuts = GnomeCustomShortcuts::create(kProgram);
  ASSERT_NE(shortcuts, nullptr) << "GNOME's keybinding schemas (gnome-settings-daemon-common)";
  const std::string own = listed().at(0);
  ASSERT_TRUE(shortcuts->set(1, kKeyV, kModShift | kModSuper, "--toggle"));
  ASSERT_TRUE(shortcuts->set(2, kKeyV, kModAlt | kModSuper, "--next"));
  EXPECT_EQ(listed(), (std::vector<std::string>{own, GnomeCustomShortcuts::path(1),
                                                GnomeCustomShortcuts::path(2)}));
  EXPECT_EQ(value(1, "binding"), "<Shift><Super>v");
  // The path is one shell word, whatever it holds.
  EXPECT_EQ(value(1, "command"), "'/opt/My Tools/it'\\''s/quillmar' --toggle");
  EXPECT_EQ(value(2, "command"), "'/opt/My Tools/it'\\''s/quillmar' --next");
  gchar** words = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(value(2, "command").c_str(), nullptr, &words, nullptr));
  EXPECT_STREQ(words[0], kProgram);
  g_strfreev(words);

  // Changed in the program: the same entry, new keys.
  ASSERT_TRUE(shortcuts->set(1, kKeyC, kModControl | kModShift, "--toggle"));
  EXPECT_EQ(value(1, "binding"), "<Control><Shift>c");
  EXPECT_EQ(listed().size(), 3u);

  shortcuts->remove(1);
  shortcuts->remove(2);
  shortcuts->remove(2);  // gone already
  EXPECT_EQ(listed(), std::vector<std::string>{own});
  EXPECT_EQ(value(1, "binding"), "");
}

}  // namespace
}  // namespace quillmar::gtk
