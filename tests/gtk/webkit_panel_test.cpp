// The panel as a real X window under a real window manager: its hints, frame, focus reports,
// the editing keys sent by xdotool, window dragging and the modal sheet.
#include <gtest/gtest.h>

#include <cmath>

#include <gdk/gdkx.h>

#include "gtk/webkit/webkit_panel.h"
#include "gtk/x11/x11_util.h"
#include "support/gtk_test_support.h"

namespace quillmar::gtk {
namespace {

using testing::runFor;
using testing::runUntil;

// Every test shows the fixture's panel, which loads a small page over a private scheme, while a
// Recorder acts as both its web view delegate and its panel delegate and keeps what is reported.
// showAt comes first: it returns once the page has posted "ready", the panel has the focus and its
// frame has settled, so that keys and clicks sent from outside have a target. The tests then act
// through xdotool, a second GTK window, a keyboard grab or a fake portal on the session bus. They
// wait with runUntil for an effect, and let time pass with runFor where nothing may happen.
constexpr const char* kPage = R"(<!doctype html><html><body style="margin:0">
<div class="top" style="height:60px;background:#ccd">top bar</div>
<input id="field" value="hello" style="margin:20px">
<script>window.webkit.messageHandlers.qm.postMessage({cmd: 'ready'});</script></body></html>)";

// The page only reports the press; the move itself is started by Recorder. Listening in the
// capture phase (the final true) sees the press before the page's own handlers, and the check for
// closest covers targets that are not elements.
constexpr const char* kDragScript =
    "document.addEventListener('mousedown', e => { if (e.button === 0 && e.target.closest && "
    "e.target.closest('.top')) window.webkit.messageHandlers.qm.postMessage({cmd:'dragWindow'}); "
    "}, true);";

// Blocks until the command ends, and the main loop stands still meanwhile: events the command
// causes are handled only in the next runUntil or runFor. There is no shell, so pipes and
// redirections do not work. If the program cannot be started, out stays null and the result is
// empty.
std::string run(const std::string& command) {
  gchar* out = nullptr;
  g_spawn_command_line_sync(command.c_str(), &out, nullptr, nullptr, nullptr);
  std::string text = out ? out : "";
  g_free(out);
  return text;
}

struct Recorder : WebViewDelegate, PanelDelegate {
  void scriptMessage(std::string json) override {
    // A message without "cmd" yields an empty command and is ignored.
    const std::string command = Json::parse(json).value("cmd", "");
    if (command == "ready") ready = true;
    // The pointer is null in a Recorder that no panel was assigned to, such as the one for the
    // second panel in the colour scheme test.
    if (command == "dragWindow" && panel)
      panel->performWindowDrag({MouseEventType::LeftMouseDown, {}});
  }
  bool allowNavigation(const NavigationAction&) override { return true; }
  void navigationFailed(const std::string&) override {}
  void contentProcessTerminated() override {}
  void panelResized() override { ++resizes; }
  void panelLostFocus() override { ++focusLosses; }

  PanelWindow* panel = nullptr;
  bool ready = false;
  int resizes = 0;
  int focusLosses = 0;
};

class WebKitPanelTest : public ::testing::Test {
 protected:
  WebKitPanelTest()
      : panel({.contentSize = {600, 400}, .minSize = {360, 360}, .title = "Quillmar"},
              WebViewConfig{"quillmar",
                            [](const SchemeRequest&) {
                              // The same page answers each request, whatever its path.
                              const std::string page = kPage;
                              return SchemeResponse{true,
                                                    0,
                                                    {{"Content-Type", "text/html"}},
                                                    Bytes(page.begin(), page.end()),
                                                    {}};
                            },
                            "qm", kDragScript, false, false},
              recorder, recorder, sheets) {
    // Set before the load, so that no message from the page can find the pointer still null.
    recorder.panel = &panel;
    panel.webView().load("quillmar://app/index.html", 60);
  }

  void showAt(Rect frame) {
    panel.setFrame(frame);
    panel.present();
    panel.focusWebView();
    // Focus and "ready" arrive through the main loop in either order, so both are awaited
    // together. ASSERT needs a function returning void, and a failure leaves showAt but not the
    // test that called it.
    ASSERT_TRUE(runUntil([&] { return recorder.ready && panel.hasFocus(); }));
    ASSERT_TRUE(runUntil([&] { return near(panel.frame(), frame); }));
    // Lets late focus and resize events pass before a test starts counting them.
    runFor(0.3);
  }
  // Allows one pixel of difference in each value: an x of 101 matches 100, 102 does not.
  static bool near(const Rect& a, const Rect& b) {
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 &&
           std::abs(a.width - b.width) <= 1 && std::abs(a.height - b.height) <= 1;
  }
  // Asks the X server from a separate process, so the tests see the properties other clients see
  // and not GTK's own idea of them. The panel must have its X window by then, which showAt
  // ensures.
  std::string xprop(const char* property) {
    const auto id = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(panel.window())));
    return run("xprop -id " + std::to_string(id) + " " + property);
  }
  // The answer comes through a callback, so this runs the main loop itself, even when called
  // inside a runUntil condition. A failed script gives "<error>", which keeps it apart from a
  // field that is really empty.
  std::string fieldValue() {
    std::optional<Json> value;
    panel.webView().evaluate("document.getElementById('field').value",
                             [&](std::optional<Json> v) { value = v.value_or(Json("<error>")); });
    EXPECT_TRUE(runUntil([&] { return value.has_value(); }));
    return value ? value->get<std::string>() : "";
  }

  // Recorder and sheets are declared before the panel that is handed them, so they are built
  // before it and destroyed after it.
  Recorder recorder;
  GtkFilePanels sheets;
  WebKitPanel panel;
};

TEST_F(WebKitPanelTest, FloatsOnEveryWorkspaceOutsideTheTaskbar) {
  EXPECT_FALSE(panel.isVisible());
  // Before it is first shown, the panel already reports the configured content size.
  EXPECT_EQ(panel.frame().width, 600);
  showAt({100, 200, 600, 400});
  EXPECT_TRUE(panel.isVisible());
  const std::string state = xprop("_NET_WM_STATE");
  for (const char* flag :
       {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
    EXPECT_NE(state.find(flag), std::string::npos) << state;
  }
  // On every workspace: the window manager's "all desktops" number.
  EXPECT_NE(xprop("_NET_WM_DESKTOP").find("= 4294967295"), std::string::npos)
      << xprop("_NET_WM_DESKTOP");
  EXPECT_NE(xprop("_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_UTILITY"), std::string::npos);
  EXPECT_NE(xprop("WM_NORMAL_HINTS").find("minimum size: 360 by 360"), std::string::npos);
  panel.hide();
  EXPECT_FALSE(panel.isVisible());
}

TEST_F(WebKitPanelTest, FramesCountUpwardsFromThePrimaryScreensBottom) {
  showAt({100, 200, 600, 400});
  // The 1080-pixel screen: a bottom edge 200 up is a top edge at 1080 - 200 - 400.
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(panel.window())), &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 480);
  // showAt may have caused resizes already, so only an increase from here on counts.
  const int before = recorder.resizes;
  panel.setFrame({50, 60, 700, 500});
  ASSERT_TRUE(runUntil([&] { return recorder.resizes > before; }));
  EXPECT_TRUE(runUntil([&] { return near(panel.frame(), {50, 60, 700, 500}); }));
}

TEST_F(WebKitPanelTest, ReportsLosingTheFocus) {
  showAt({100, 200, 600, 400});
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(other);
  // A current server time is passed because window managers may refuse the focus to a window whose
  // timestamp is older than the last user action.
  gtk_window_present_with_time(GTK_WINDOW(other),
                               gdk_x11_get_server_time(gtk_widget_get_window(other)));
  EXPECT_TRUE(runUntil([&] { return recorder.focusLosses > 0; }));
  EXPECT_FALSE(panel.hasFocus());
  gtk_widget_destroy(other);
}

TEST_F(WebKitPanelTest, EditingKeysActOnThePageByKeyPosition) {
  showAt({100, 200, 600, 400});
  panel.webView().evaluate("document.getElementById('field').focus()");
  runFor(0.3);
  // An empty field proves both keys: without the selection, the cut would have left "hello"
  // standing. The cut text now waits in the clipboard for the pastes below.
  run("xdotool key --clearmodifiers ctrl+a ctrl+x");
  ASSERT_TRUE(runUntil([&] { return fieldValue().empty(); }));
  run("xdotool key --clearmodifiers ctrl+v ctrl+v");
  EXPECT_TRUE(runUntil([&] { return fieldValue() == "hellohello"; }));
  // One undo takes back one paste, so "hellohello" becomes "hello" and not an empty field.
  run("xdotool key --clearmodifiers ctrl+z");
  EXPECT_TRUE(runUntil([&] { return fieldValue() == "hello"; }));
  // Taken for select-all and cut, these two would empty the field.
  run("xdotool key --clearmodifiers ctrl+alt+a ctrl+super+x");  // other modifiers: not editing keys
  runFor(0.5);
  EXPECT_EQ(fieldValue(), "hello");
}

TEST_F(WebKitPanelTest, APressInTheTopBarDragsTheWindow) {
  // On the screen the window's top left corner is at (100, 480), so the press lands at 100 + 300 =
  // 400 and 480 + 30 = 510.
  showAt({100, 200, 600, 400});
  // The top bar is the first 60 pixels: press at (300, 30) of the window, move, release.
  run("xdotool mousemove 400 510 mousedown 1");
  // The press has to reach the page, come back as a dragWindow message and start the move before
  // the pointer travels on.
  runFor(0.5);
  run("xdotool mousemove 450 530 mousemove 500 560 mousemove 520 570");
  runFor(0.5);
  run("xdotool mouseup 1");
  // The pointer goes from (400, 510) to (520, 570), 120 to the right and 60 down. Frames count
  // upwards, so x becomes 100 + 120 = 220 and y becomes 200 - 60 = 140.
  EXPECT_TRUE(runUntil([&] {
    return near(panel.frame(), {220, 140, 600, 400});
  })) << panel.frame().x
      << "," << panel.frame().y;
  // The window manager held the keyboard while it moved the window: that was no loss of focus.
  EXPECT_EQ(recorder.focusLosses, 0);
}

// A grab takes the keyboard from the panel without another window becoming active (a shortcut,
// a drop-down list, the window manager's own): no loss of focus. The active window changing while
// a grab holds the keyboard is one, though no focus event tells.
TEST_F(WebKitPanelTest, AKeyboardGrabIsNoLossOfFocusButAnotherActiveWindowIs) {
  showAt({100, 200, 600, 400});
  // Grabs on the root window with owner_events False, so key events go to the root and not to the
  // panel, while the active window stays the same.
  ASSERT_EQ(XGrabKeyboard(xdisplay(), xroot(), False, GrabModeAsync, GrabModeAsync, CurrentTime),
            GrabSuccess);
  runFor(0.5);
  EXPECT_EQ(recorder.focusLosses, 0);
  EXPECT_TRUE(panel.hasFocus());

  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(other);
  gtk_window_present_with_time(GTK_WINDOW(other),
                               gdk_x11_get_server_time(gtk_widget_get_window(other)));
  // The loss has to be reported while the grab is still held, hence before the release below.
  EXPECT_TRUE(runUntil([&] { return recorder.focusLosses == 1; }));
  XUngrabKeyboard(xdisplay(), CurrentTime);
  runFor(0.3);
  // Releasing the grab brings focus events of its own, which must not count the same loss twice.
  EXPECT_EQ(recorder.focusLosses, 1);
  gtk_widget_destroy(other);
}

TEST_F(WebKitPanelTest, AnOpenDialogIsTheAttachedSheet) {
  showAt({100, 200, 600, 400});
  // The outer optional tells whether the callback has run, the inner one holds the path. A
  // cancelled dialog is thus an outer value with nothing inside, distinct from no answer yet.
  std::optional<std::optional<std::string>> chosen;
  sheets.showOpenDialog({kBoardFileType, kJSONFileType},
                        [&](std::optional<std::string> path) { chosen = path; });
  EXPECT_TRUE(panel.hasOpenDialog());
  // Gives the dialog time to open and take the keyboard, as Escape goes to whichever window has
  // the focus.
  runFor(1.0);
  run("xdotool key Escape");
  ASSERT_TRUE(runUntil([&] { return chosen.has_value(); }));
  EXPECT_EQ(*chosen, std::nullopt);
  EXPECT_FALSE(panel.hasOpenDialog());
}

// A stand-in for the desktop's Settings portal on the test's private session bus:
// answers "Read" for the colour scheme and announces changes of it.
class FakeSettingsPortal {
 public:
  explicit FakeSettingsPortal(guint32 scheme) : scheme_(scheme) {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable{&FakeSettingsPortal::onCall, nullptr, nullptr, {}};
    // The object is exported before the name is requested, so a client that sees the name appear
    // can call it at once.
    object_ = g_dbus_connection_register_object(bus_, kPath, node->interfaces[0], &vtable, this,
                                                nullptr, nullptr);
    // The registration holds its own reference to the interface description.
    g_dbus_node_info_unref(node);
    name_ = g_bus_own_name_on_connection(
        bus_, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<FakeSettingsPortal*>(self)->owned_ = true;
        },
        nullptr, this, nullptr);
    // The name is granted asynchronously; returning earlier would let a test build a panel that
    // finds no portal.
    EXPECT_TRUE(runUntil([&] { return owned_; }));
  }
  ~FakeSettingsPortal() {
    g_bus_unown_name(name_);
    g_dbus_connection_unregister_object(bus_, object_);
    g_object_unref(bus_);
  }

  void change(guint32 scheme) {
    // Stored before the signal goes out, so a client that answers it with a "Read" gets the new
    // value too.
    scheme_ = scheme;
    g_dbus_connection_emit_signal(bus_, nullptr, kPath, "org.freedesktop.portal.Settings",
                                  "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                "color-scheme", g_variant_new_uint32(scheme)),
                                  nullptr);
  }

 private:
  static constexpr const char* kPath = "/org/freedesktop/portal/desktop";
  static constexpr const char* kInterface =
      R"(<node><interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal></interface></node>)";

  // Like the portal's "Read", the value comes wrapped in a second variant.
  static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant*, GDBusMethodInvocation* call, gpointer self) {
    // The arguments are not looked at: whatever setting is asked for, the answer is the colour
    // scheme.
    const guint32 scheme = static_cast<FakeSettingsPortal*>(self)->scheme_;
    g_dbus_method_invocation_return_value(
        call, g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(scheme))));
  }

  GDBusConnection* bus_ = nullptr;
  guint object_ = 0;
  guint name_ = 0;
  bool owned_ = false;
  guint32 scheme_;
};

// This setting is shared by the whole process, so it shows the effect of any panel, not of one in
// particular.
bool gtkPrefersDark() {
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

TEST_F(WebKitPanelTest, FollowsTheDesktopsColourSchemeUnlessTheSettingChoosesOne) {
  auto pageIsDark = [&] {
    std::optional<Json> value;
    // Asks the page's own media query, which shows that the choice reaches the web content and not
    // only GTK's widgets.
    panel.webView().evaluate("matchMedia('(prefers-color-scheme: dark)').matches",
                             [&](std::optional<Json> v) { value = v; });
    EXPECT_TRUE(runUntil([&] { return value.has_value(); }));
    return value && *value && value->get<bool>();
  };
  showAt({100, 200, 600, 400});
  FakeSettingsPortal portal(1);  // prefers dark
  // A panel made while the desktop prefers dark starts dark.
  GtkFilePanels otherSheets;
  Recorder otherRecorder;
  {
    WebKitPanel other(
        {.contentSize = {300, 300}, .minSize = {300, 300}, .title = "other"},
        WebViewConfig{"quillmar-other", [](const SchemeRequest&) { return SchemeResponse{}; }, "qm",
                      "", false, false},
        otherRecorder, otherRecorder, otherSheets);
    EXPECT_TRUE(runUntil([] { return gtkPrefersDark(); }));
  }
  // The fixture's panel was made before the portal existed, and its page must turn dark as well.
  EXPECT_TRUE(runUntil([&] { return pageIsDark(); }));

  portal.change(2);  // prefers light
  EXPECT_TRUE(runUntil([] { return !gtkPrefersDark(); }));
  EXPECT_TRUE(runUntil([&] { return !pageIsDark(); }));

  panel.setAppearance(
      Appearance::Light);  // the setting chooses: the desktop's changes no longer count
  portal.change(1);
  // Time for the change to arrive, since a signal not yet delivered would pass the check below for
  // the wrong reason.
  runFor(0.5);
  EXPECT_FALSE(gtkPrefersDark());
  panel.setAppearance(Appearance::System);
  // Checked without waiting: going back to System must apply the desktop's latest value, the 1
  // announced while Light was set, at once.
  EXPECT_TRUE(gtkPrefersDark());
}

}  // namespace
}  // namespace quillmar::gtk
