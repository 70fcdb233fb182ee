// The XDG autostart entry: what it says, and how its presence reads back.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "gtk/xdg_login_item.h"

namespace quillmar::gtk {
namespace {

namespace fs = std::filesystem;

// Takes the autostart entry through writing, reading back, switching off and failing, inside a
// folder under the temporary directory. The folder's name carries the process id and it is cleared
// before and after each test, so no entry is left over from one to the next. Each item gets its
// entry file and program path from the test; the standard values are checked apart from the
// fixture, without enabling or disabling anything.
class XdgLoginItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("qm-autostart-" + std::to_string(getpid()));
    fs::remove_all(folder);
    // Only the path is set, nothing is created: enable() has to make the autostart folder itself.
    entry = folder / "autostart" / "quillmar.desktop";
  }
  void TearDown() override { fs::remove_all(folder); }

  // Reads Exec through GKeyFile, which undoes the key file's own escapes and leaves the quoting of
  // the command in place. A missing key gives an empty string.
  std::string execOf(const fs::path& file) {
    GKeyFile* keys = g_key_file_new();
    EXPECT_TRUE(g_key_file_load_from_file(keys, file.c_str(), G_KEY_FILE_NONE, nullptr));
    gchar* exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr);
    std::string value = exec ? exec : "";
    g_free(exec);
    g_key_file_free(keys);
    return value;
  }

  fs::path folder;
  fs::path entry;
};

TEST_F(XdgLoginItemTest, EnableWritesAnEntryThatStartsThisProgram) {
  const std::string program = "/opt/odd \"place\"/$HOME/back\\slash/100%/quillmar";
  XdgLoginItem item(entry.string(), program);
  EXPECT_FALSE(item.isEnabled());
  EXPECT_EQ(item.enable(), std::nullopt);
  EXPECT_TRUE(item.isEnabled());
  // The new folder must be open to its owner alone (0700).
  EXPECT_EQ(fs::status(folder / "autostart").permissions() & fs::perms::all, fs::perms::owner_all);

  // The desktop unquotes Exec as a shell does inside double quotes, after the key file's own
  // unescaping; the launcher expands the field code %% to % afterwards.
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(execOf(entry).c_str(), nullptr, &argv, nullptr));
  // One word means that the spaces and quotes in the path did not split the command.
  ASSERT_EQ(g_strv_length(argv), 1u);
  std::string started = argv[0];
  g_strfreev(argv);
  EXPECT_EQ(started, "/opt/odd \"place\"/$HOME/back\\slash/100%%/quillmar");

  std::ifstream text(entry);
  const std::string contents((std::istreambuf_iterator<char>(text)),
                             std::istreambuf_iterator<char>());
  EXPECT_NE(contents.find("Type=Application\n"), std::string::npos);
  EXPECT_NE(contents.find("Name=Quillmar\n"), std::string::npos);
}

TEST_F(XdgLoginItemTest, DisableRemovesTheEntryAndIsHarmlessWhenAbsent) {
  XdgLoginItem item(entry.string(), "/usr/bin/quillmar");
  ASSERT_EQ(item.enable(), std::nullopt);
  EXPECT_EQ(item.disable(), std::nullopt);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(item.isEnabled());
  EXPECT_EQ(item.disable(), std::nullopt);
}

TEST_F(XdgLoginItemTest, AnEntrySwitchedOffByTheDesktopCountsAsDisabled) {
  fs::create_directories(entry.parent_path());
  for (const char* off : {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n"}) {
    // The temporary stream is closed at the end of this statement, so the whole entry is on disk
    // before the item reads it.
    std::ofstream(entry) << "[Desktop Entry]\nType=Application\nExec=quillmar\n" << off;
    XdgLoginItem item(entry.string(), "/usr/bin/quillmar");
    EXPECT_FALSE(item.isEnabled()) << off;
    // Enabling must replace an entry that is present but switched off, not take its presence as
    // enough.
    ASSERT_EQ(item.enable(), std::nullopt);
    EXPECT_TRUE(item.isEnabled()) << off;
  }
}

TEST_F(XdgLoginItemTest, FailuresComeBackAsText) {
  fs::create_directories(folder);
  // With a plain file in its place, the autostart folder cannot be created, even by root.
  std::ofstream(folder / "autostart") << "a file where the folder should be";
  XdgLoginItem blocked(entry.string(), "/usr/bin/quillmar");
  const auto error = blocked.enable();
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->empty());
  EXPECT_FALSE(blocked.isEnabled());
  // With no program to start there is nothing to write, so this must return an error too.
  EXPECT_TRUE(XdgLoginItem(entry.string(), "").enable());
}

TEST(XdgLoginItem, KnowsTheRunningProgramAndTheStandardPlace) {
  EXPECT_TRUE(fs::path(XdgLoginItem::runningProgram()).is_absolute());
  // Compares the files themselves, not the spelling of their paths, so a link to the program also
  // matches.
  EXPECT_TRUE(fs::equivalent(XdgLoginItem::runningProgram(), "/proc/self/exe"));
  EXPECT_EQ(XdgLoginItem::standardEntryFile(),
            std::string(g_get_user_config_dir()) + "/autostart/quillmar.desktop");
}

}  // namespace
}  // namespace quillmar::gtk
