// The tray item: the icon drawn into a private folder, the menu built from the core's entries,
// and choices reported back. The test display has no tray host, which must not matter.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <tuple>

#include "core/app/app.h"
#include "gtk/appindicator_status_item.h"
#include "support/gtk_test_support.h"

namespace quillmar::gtk {
namespace {

namespace fs = std::filesystem;

struct RecordingDelegate : StatusItemDelegate {
  void menuAction(MenuAction action, int tag) override { chosen.emplace_back(action, tag); }
  void trayMenuOpening() override { ++opened; }
  int opened = 0;
  std::vector<std::pair<MenuAction, int>> chosen;
};

MenuEntry entry(std::string title, MenuAction action = MenuAction::None, int tag = 0,
                std::string key = "", unsigned modifiers = kMenuSuper) {
  MenuEntry made;
  made.title = std::move(title);
  made.action = action;
  made.tag = tag;
  made.acceleratorKey = std::move(key);
  made.modifiers = modifiers;
  return made;
}

MenuEntry disabled(std::string title) {
  MenuEntry made = entry(std::move(title));
  made.enabled = false;
  return made;
}

MenuEntry separator() {
  MenuEntry made;
  made.separator = true;
  return made;
}

class AppIndicatorStatusItemTest : public ::testing::Test {
 protected:
  AppIndicatorStatusItemTest()
      : folder(fs::temp_directory_path() / ("qm-tray-" + std::to_string(getpid())) / "icons"),
        item(delegate, folder.string()) {}
  ~AppIndicatorStatusItemTest() override { fs::remove_all(folder.parent_path()); }

  std::vector<GtkWidget*> items() {
    std::vector<GtkWidget*> all;
    GList* children = gtk_container_get_children(GTK_CONTAINER(item.menu()));
    for (GList* child = children; child; child = child->next)
      all.push_back(GTK_WIDGET(child->data));
    g_list_free(children);
    return all;
  }
  static std::string title(GtkWidget* widget) {
    return gtk_menu_item_get_label(GTK_MENU_ITEM(widget));
  }
  static std::string accelerator(GtkWidget* widget) {
    GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget));
    guint key = 0;
    GdkModifierType mods{};
    gtk_accel_label_get_accel(GTK_ACCEL_LABEL(label), &key, &mods);
    if (!key) return "";
    gchar* text = gtk_accelerator_get_label(key, mods);
    std::string shown = text;
    g_free(text);
    return shown;
  }

  fs::path folder;
  RecordingDelegate delegate;
  AppIndicatorStatusItem item;
};

TEST_F(AppIndicatorStatusItemTest, DrawsTheIconIntoAPrivateFolder) {
  item.setIcon(App::menuIcon());
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  std::vector<fs::path> icons;
  for (const auto& entry : fs::directory_iterator(folder)) icons.push_back(entry.path());
  ASSERT_EQ(icons.size(), 1u);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(icons[0].c_str(), nullptr);
  ASSERT_NE(pixbuf, nullptr);
  ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), 36);
  ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), 36);
  const auto alphaAt = [&](double x, double yUp) {
    const int column = static_cast<int>(x * 2), row = static_cast<int>((18 - yUp) * 2);
    return gdk_pixbuf_get_pixels(pixbuf)[row * gdk_pixbuf_get_rowstride(pixbuf) + column * 4 + 3];
  };
  EXPECT_EQ(alphaAt(5.4, 13.6), 255);  // inside the filled upper-left square
  EXPECT_EQ(alphaAt(5.4, 5.4), 0);     // inside the stroked lower-left square
  EXPECT_EQ(alphaAt(2.2, 5.4), 255);   // on its outline
  EXPECT_EQ(alphaAt(9.3, 9.3), 0);     // in the gap
  g_object_unref(pixbuf);

  item.setIcon(App::menuIcon());  // a new drawing replaces the old file
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// An installed Quillmar: its tray icon is in the icon theme (here a folder laid out as one,
// searched first), so the tray is given the icon's name and draws no file.
class ThemedTrayIconTest : public AppIndicatorStatusItemTest {
 protected:
  ThemedTrayIconTest() {
    const fs::path apps = folder.parent_path() / "theme" / "hicolor" / "symbolic" / "apps";
    fs::create_directories(apps);
    fs::copy_file(QUILLMAR_TRAY_ICON, apps / "quillmar-tray-symbolic.svg");
    gtk_icon_theme_get_search_path(theme, &searchPath, nullptr);
    gtk_icon_theme_prepend_search_path(theme, (folder.parent_path() / "theme").c_str());
  }
  ~ThemedTrayIconTest() override {
    gtk_icon_theme_set_search_path(theme, const_cast<const gchar**>(searchPath),
                                   g_strv_length(searchPath));
    g_strfreev(searchPath);
  }

  // The icon as a tray host draws it: the symbolic icon painted in the panel's text colour over
  // the panel. Saved under QUILLMAR_ARTIFACTS when that is set, for a look.
  GObjectPtr<GdkPixbuf> drawnOnPanel(const char* text, const char* panel, const std::string& name) {
    GdkRGBA fg, bg;
    gdk_rgba_parse(&fg, text);
    gdk_rgba_parse(&bg, panel);
    const GObjectPtr<GtkIconInfo> info(gtk_icon_theme_lookup_icon(theme, "quillmar-tray-symbolic",
                                                                  48, GTK_ICON_LOOKUP_FORCE_SIZE));
    if (!info) return nullptr;
    GObjectPtr<GdkPixbuf> icon(
        gtk_icon_info_load_symbolic(info.get(), &fg, nullptr, nullptr, nullptr, nullptr, nullptr));
    if (!icon) return nullptr;
    GObjectPtr<GdkPixbuf> shown(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 48, 48));
    const auto channel = [](double v) { return static_cast<guint32>(v * 255 + 0.5); };
    gdk_pixbuf_fill(shown.get(),
                    channel(bg.red) << 24 | channel(bg.green) << 16 | channel(bg.blue) << 8 | 0xff);
    gdk_pixbuf_composite(icon.get(), shown.get(), 0, 0, 48, 48, 0, 0, 1, 1, GDK_INTERP_NEAREST,
                         255);
    if (const char* out = g_getenv("QUILLMAR_ARTIFACTS")) {
      g_mkdir_with_parents(out, 0755);
      gdk_pixbuf_save(shown.get(), (fs::path(out) / (name + ".png")).c_str(), "png", nullptr,
                      nullptr);
    }
    return shown;
  }

  GtkIconTheme* theme = gtk_icon_theme_get_default();
  gchar** searchPath = nullptr;
};

TEST_F(ThemedTrayIconTest, TheTrayIsGivenTheThemedSymbolicIcon) {
  item.setIcon(App::menuIcon());
  EXPECT_EQ(item.shownIcon(), "quillmar-tray-symbolic");
  EXPECT_FALSE(fs::exists(folder) && !fs::is_empty(folder)) << "no file drawn";
}

// The same icon reads on a dark top bar and on a light one: the host paints it in its text
// colour, so the filled square stands out from either panel and the gaps show the panel.
TEST_F(ThemedTrayIconTest, ReadsOnADarkAndALightPanel) {
  for (const auto& [text, panel, name] :
       {std::tuple{"#ffffff", "#1d1d1d", "tray-on-dark-panel"},
        std::tuple{"#2e3436", "#f6f5f4", "tray-on-light-panel"}}) {
    const GObjectPtr<GdkPixbuf> shown = drawnOnPanel(text, panel, name);
    ASSERT_NE(shown, nullptr) << name;
    const auto luminance = [&](double x, double yDown) {  // in the icon's 18-unit grid
      const guchar* pixel =
          gdk_pixbuf_get_pixels(shown.get()) +
          static_cast<int>(yDown * 48 / 18) * gdk_pixbuf_get_rowstride(shown.get()) +
          static_cast<int>(x * 48 / 18) * 3;
      return (0.2126 * pixel[0] + 0.7152 * pixel[1] + 0.0722 * pixel[2]) / 255;
    };
    GdkRGBA bg;
    gdk_rgba_parse(&bg, panel);
    const double panelLuminance = 0.2126 * bg.red + 0.7152 * bg.green + 0.0722 * bg.blue;
    EXPECT_GT(std::abs(luminance(5.4, 4.4) - panelLuminance), 0.6) << name << ": the filled square";
    EXPECT_LT(std::abs(luminance(9.3, 9.3) - panelLuminance), 0.02) << name << ": the gap";
    EXPECT_LT(std::abs(luminance(13.6, 13.6) - panelLuminance), 0.02) << name << ": inside a ring";
  }
}

TEST_F(AppIndicatorStatusItemTest, BuildsTheMenuFromTheEntriesInOrder) {
  item.setMenu({
      disabled("Recent clips"),
      entry("first clip", MenuAction::Pick, 41, "1"),
      entry("no action"),
      separator(),
      entry("Open Quillmar", MenuAction::Open, 0, "v", kMenuShift | kMenuSuper),
      entry("Settings…", MenuAction::Settings, 0, ",", kMenuControl | kMenuAlt),
  });
  const auto shown = items();
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(title(shown[0]), "Recent clips");
  EXPECT_FALSE(gtk_widget_get_sensitive(shown[0]));
  EXPECT_TRUE(gtk_widget_get_sensitive(shown[1]));
  EXPECT_FALSE(gtk_widget_get_sensitive(shown[2]));  // without an action an entry is disabled
  EXPECT_TRUE(GTK_IS_SEPARATOR_MENU_ITEM(shown[3]));
  EXPECT_EQ(accelerator(shown[1]), "Super+1");
  EXPECT_EQ(accelerator(shown[4]), "Shift+Super+V");
  EXPECT_EQ(accelerator(shown[5]), "Ctrl+Alt+,");
  EXPECT_EQ(accelerator(shown[0]), "");

  item.setMenu({disabled("Quillmar")});
  ASSERT_EQ(items().size(), 1u);  // rebuilt whole
}

TEST_F(AppIndicatorStatusItemTest, ChoicesReachTheDelegateWithTheirTag) {
  item.setMenu({entry("clip", MenuAction::Pick, 7), entry("Quit Quillmar", MenuAction::Quit)});
  gtk_menu_item_activate(GTK_MENU_ITEM(items()[0]));
  gtk_menu_item_activate(GTK_MENU_ITEM(items()[1]));
  EXPECT_EQ(delegate.chosen, (std::vector<std::pair<MenuAction, int>>{{MenuAction::Pick, 7},
                                                                      {MenuAction::Quit, 0}}));
}

// The core is told before the menu shows, whether a tray host asks for it over D-Bus or the menu
// pops up here.
TEST_F(AppIndicatorStatusItemTest, OpeningTheMenuIsReported) {
  item.setMenu({entry("Open", MenuAction::Open)});
  GObject* root = item.exportedRoot();
  ASSERT_NE(root, nullptr);
  gboolean handled = TRUE;
  g_signal_emit_by_name(root, "about-to-show", &handled);
  EXPECT_EQ(delegate.opened, 1);
  gtk_widget_show(GTK_WIDGET(item.menu()));
  EXPECT_EQ(delegate.opened, 2);
  gtk_widget_hide(GTK_WIDGET(item.menu()));
}

TEST_F(AppIndicatorStatusItemTest, RightToLeftAppliesToTheMenuAndLaterEntries) {
  item.setMenu({entry("الإعدادات", MenuAction::Settings)});
  item.setLayoutDirection(LayoutDirection::RightToLeft);
  EXPECT_EQ(gtk_widget_get_direction(GTK_WIDGET(item.menu())), GTK_TEXT_DIR_RTL);
  EXPECT_EQ(gtk_widget_get_direction(items()[0]), GTK_TEXT_DIR_RTL);
  item.setMenu({entry("إنهاء", MenuAction::Quit)});
  EXPECT_EQ(gtk_widget_get_direction(items()[0]), GTK_TEXT_DIR_RTL);
  item.setLayoutDirection(LayoutDirection::LeftToRight);
  EXPECT_EQ(gtk_widget_get_direction(items()[0]), GTK_TEXT_DIR_LTR);
  EXPECT_EQ(item.buttonFrame(), std::nullopt);
}

}  // namespace
}  // namespace quillmar::gtk
