// The Wayland services on the ext protocols, against a minimal compositor (wl_peer) that offers
// them where the headless sway of the end-to-end tests offers only the wlr ones.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtk/wayland/wayland_clipboard.h"
#include "gtk/wayland/wayland_session.h"
#include "gtk/wayland/wayland_workspace.h"
#include "gtk/x11/x11_workspace.h"
#include "support/gtk_test_support.h"
#include "support/x_peers.h"

namespace quillmar::gtk {
namespace {

namespace fs = std::filesystem;

// Each test starts wl_peer as a background compositor on the socket the fixture has put into the
// environment, connects a WaylandSession to it and creates one service from that session. The
// order matters: environment, compositor, session and service each rest on the step before.
// Signals sent to the peer make it change state in mid-test, and runUntil then keeps the main loop
// turning until the service shows the change. The locals go in reverse order, so service and
// session are gone before the compositor is stopped.
constexpr const char* kSocket = "quillmar-ext";

// A file that cannot be opened gives an empty string, so a caller's comparison fails instead of
// throwing.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class WaylandExtProtocols : public ::testing::Test {
 protected:
  WaylandExtProtocols() {
    // The socket name is relative and is resolved under XDG_RUNTIME_DIR, so the directory has to
    // exist before a test body starts its compositor.
    fs::create_directories(runtime);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("WAYLAND_DISPLAY", kSocket, 1);
  }
  // Runs after the test body's locals are destroyed, so the compositor has already been stopped
  // when its directory is removed.
  ~WaylandExtProtocols() override {
    unsetenv("WAYLAND_DISPLAY");
    fs::remove_all(runtime);
  }

  // Found through the running binary's own path, so the tests work from whatever directory they
  // are started in.
  static std::string peer() {
    return (fs::read_symlink("/proc/self/exe").parent_path() / "wl_peer").string();
  }

  // The process id keeps parallel test runs apart. As a member it is initialised before the
  // constructor body, which already uses it.
  const fs::path runtime = fs::temp_directory_path() / ("quillmar-wl-" + std::to_string(getpid()));
};

// Asks for the list afresh on every call, which lets it serve as a runUntil condition.
bool running(ToplevelWorkspace& workspace, const std::string& name) {
  const auto apps = workspace.runningApps();
  return std::ranges::any_of(apps, [&](const RunningApp& app) { return app.name == name; });
}

TEST_F(WaylandExtProtocols, TheToplevelListNamesRunningNativeApplicationsButNoneInFront) {
  testing::BackgroundPeer compositor({peer(), "toplevels", kSocket, "org.example.Notes", "foot"});
  auto session = WaylandSession::connect();
  ASSERT_NE(session, nullptr);
  X11Workspace x11;
  auto workspace = ToplevelWorkspace::create(*session, x11);
  ASSERT_NE(workspace, nullptr);
  EXPECT_STREQ(workspace->protocolName(), "ext_foreign_toplevel_list_v1");
  EXPECT_FALSE(workspace->knowsActiveApp());

  EXPECT_TRUE(running(*workspace, "org.example.Notes"));  // no desktop entry: the app id
  EXPECT_TRUE(running(*workspace, "Foot"));               // the name of its desktop entry
  const auto front = workspace->activeApp();
  // Nothing in front passes, and so does an application with a process id; only pid 0, the mark of
  // a native window here, fails.
  EXPECT_FALSE(front && front->pid == 0) << front->name.value_or("");  // a native one in front

  compositor.signal(SIGUSR1);  // the first toplevel closes
  EXPECT_TRUE(testing::runUntil([&] { return !running(*workspace, "org.example.Notes"); }));
  EXPECT_TRUE(running(*workspace, "Foot"));
}

TEST_F(WaylandExtProtocols, AWithdrawnGlobalIsForgotten) {
  testing::BackgroundPeer compositor({peer(), "toplevels", kSocket, "foot"});
  auto session = WaylandSession::connect();
  ASSERT_NE(session, nullptr);
  X11Workspace x11;
  auto workspace = ToplevelWorkspace::create(*session, x11);
  ASSERT_NE(workspace, nullptr);
  EXPECT_TRUE(session->version("ext_foreign_toplevel_list_v1"));

  compositor.signal(SIGUSR2);
  EXPECT_TRUE(testing::runUntil([&] { return !session->version("ext_foreign_toplevel_list_v1"); }));
  // The same session now refuses a new workspace: create goes by what is offered at the moment,
  // not by what was there on connecting.
  EXPECT_EQ(ToplevelWorkspace::create(*session, x11), nullptr);
  EXPECT_TRUE(running(*workspace, "Foot"));  // what was bound lives on
}

// KWin offers no foreign-toplevel list, but its own window management says which one is active.
TEST_F(WaylandExtProtocols, KWinsWindowManagementNamesTheNativeApplicationInFront) {
  testing::BackgroundPeer compositor({peer(), "plasma", kSocket, "org.example.Notes", "foot"});
  auto session = WaylandSession::connect();
  ASSERT_NE(session, nullptr);
  X11Workspace x11;
  auto workspace = ToplevelWorkspace::create(*session, x11);
  ASSERT_NE(workspace, nullptr);
  EXPECT_STREQ(workspace->protocolName(), "org_kde_plasma_window_management");
  EXPECT_TRUE(workspace->knowsActiveApp());
  // With nothing in front the name is that of a default RunningApp, which matches neither expected
  // name, so the wait simply goes on.
  const auto frontName = [&] { return workspace->activeApp().value_or(RunningApp{}).name; };
  ASSERT_TRUE(testing::runUntil([&] { return frontName() == "org.example.Notes"; }));
  EXPECT_TRUE(running(*workspace, "Foot"));

  compositor.signal(SIGUSR1);  // the user clicks into the other window
  ASSERT_TRUE(testing::runUntil([&] { return frontName() == "Foot"; }));
}

TEST_F(WaylandExtProtocols, TheClipboardIsWatchedAndWrittenThroughExtDataControl) {
  const fs::path out = runtime / "read-by-the-compositor";
  testing::BackgroundPeer compositor(
      {peer(), "clipboard", kSocket, out.string(), "there before the start", "copied later ✓"});
  auto session = WaylandSession::connect();
  ASSERT_NE(session, nullptr);
  auto board = WaylandClipboard::create(*session);
  ASSERT_NE(board, nullptr);
  EXPECT_STREQ(board->protocolName(), "ext_data_control_manager_v1");
  ASSERT_TRUE(testing::runUntil([&] { return board->text() == "there before the start"; }));
  // Taken only after the first text has been read, so that the selection present at the start is
  // not mistaken for the later copy.
  const long start = board->changeCount();

  compositor.signal(SIGUSR1);  // another application copies
  ASSERT_TRUE(testing::runUntil([&] { return board->changeCount() != start; }));
  // The text has a wait of its own, so it need not be readable at the very moment the count moves.
  ASSERT_TRUE(testing::runUntil([&] { return board->text() == "copied later ✓"; }));

  board->clearContents();  // a write, as the program makes one
  board->setText("written by the program");
  ASSERT_TRUE(testing::runUntil([&] { return fs::exists(out); }));
  EXPECT_EQ(readText(out), "written by the program");
}

}  // namespace
}  // namespace quillmar::gtk
