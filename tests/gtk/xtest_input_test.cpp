// XTestInput: the paste chord reaches a GTK entry of this process and an xterm, also while the
// modifiers of a global shortcut are still held down.
#include "gtk/x11/xtest_input.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtk/x11/x11_clipboard.h"
#include "support/gtk_test_support.h"
#include "support/x_peers.h"

namespace quillmar::gtk {
namespace {

using testing::runPeer;
using testing::runUntil;

// Each test gets a fresh clipboard and input pair, and pastes text that this same process put on
// the clipboard.
class XTestInputTest : public ::testing::Test {
 protected:
  void copy(const std::string& text) {
    board.clearContents();
    board.setText(text);
  }
  // Must stay declared before `input`, which is constructed from it; members are built in
  // declaration order.
  X11Clipboard board;
  XTestInput input{board};
};

TEST_F(XTestInputTest, TrustedWhereXTestIsPresent) { EXPECT_TRUE(input.isTrusted()); }

TEST_F(XTestInputTest, PasteReachesAFocusedGtkEntryEvenWithShortcutModifiersHeld) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* entry = gtk_entry_new();
  gtk_container_add(GTK_CONTAINER(window), entry);
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  // Key events go to the focused window, so a chord posted before activation would miss the entry.
  ASSERT_TRUE(runUntil([&] { return gtk_window_is_active(GTK_WINDOW(window)); }));
  gtk_widget_grab_focus(entry);

  copy("pasted into GTK");
  input.postPasteKeystroke();
  EXPECT_TRUE(runUntil(
      [&] { return std::string(gtk_entry_get_text(GTK_ENTRY(entry))) == "pasted into GTK"; }));

  // The check compares the whole text, so leftovers from the first paste would make it fail.
  gtk_entry_set_text(GTK_ENTRY(entry), "");
  copy("after the shortcut");
  // There is no matching keyup yet, so both modifiers stay down on the display after xdotool
  // exits.
  runPeer({"xdotool", "keydown", "super+shift"});
  input.postPasteKeystroke();
  EXPECT_TRUE(runUntil(
      [&] { return std::string(gtk_entry_get_text(GTK_ENTRY(entry))) == "after the shortcut"; }));
  // The key state belongs to the X server and would leak into later tests. The check above is an
  // EXPECT, so this release runs even when it fails.
  runPeer({"xdotool", "keyup", "super+shift"});
  gtk_widget_destroy(window);
}

TEST_F(XTestInputTest, PasteReachesXtermThroughPrimary) {
  auto out = std::filesystem::temp_directory_path() / ("xterm-paste-" + std::to_string(getpid()));
  std::filesystem::remove(out);
  // The pasted text has no newline; in canonical mode the terminal would hold it back from `cat`.
  testing::BackgroundPeer xterm(
      {"xterm", "-title", "paste-target", "-e", "sh", "-c", "stty -icanon; cat > " + out.string()},
      false);
  runPeer({"xdotool", "search", "--sync", "--name", "paste-target", "windowactivate", "--sync"});
  copy("into the terminal");
  input.postPasteKeystroke();
  // Reopens the file on each poll; a file not yet created reads as an empty string.
  auto contents = [&] {
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  EXPECT_TRUE(runUntil([&] { return contents() == "into the terminal"; }));
  std::filesystem::remove(out);
}

}  // namespace
}  // namespace quillmar::gtk
