// StatusItem on libayatana-appindicator3: the tray icon drawn from the core's geometry and a
// GtkMenu built from its entries. Without a tray host the item is simply not shown.
#include "gtk/appindicator_status_item.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <glib/gstdio.h>
#include <libayatana-appindicator/app-indicator.h>

#include "gtk/glib_run_loop.h"
#include "gtk/imaging/cairo_util.h"

namespace quillmar::gtk {
namespace {

// Tray hosts show icons at 16 to 24 pixels, on high-density screens twice that: drawing at twice
// the icon's point size keeps it sharp everywhere.
constexpr double kPixelsPerPoint = 2;
constexpr const char* kEntryIndex = "quillmar-entry";
// The tray icon as installed into the icon theme (packaging/): a symbolic icon, which the tray
// host paints in its panel's own text colour.
constexpr const char* kThemedIcon = "quillmar-tray-symbolic";

bool iconThemeHolds(const char* name) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  return theme && gtk_icon_theme_has_icon(theme, name);
}

// The icon's shapes count y from the bottom; cairo counts from the top.
bool drawIcon(const Icon& icon, double gray, const std::string& file) {
  const int width = static_cast<int>(std::ceil(icon.size.width * kPixelsPerPoint));
  const int height = static_cast<int>(std::ceil(icon.size.height * kPixelsPerPoint));
  if (width <= 0 || height <= 0) return false;
  CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  {
    CairoPtr cairo(cairo_create(surface.get()));
    cairo_scale(cairo.get(), kPixelsPerPoint, kPixelsPerPoint);
    cairo_translate(cairo.get(), 0, icon.size.height);
    cairo_scale(cairo.get(), 1, -1);
    cairo_set_source_rgb(cairo.get(), gray, gray, gray);
    for (const auto& shape : icon.shapes) {
      roundedRectangle(cairo.get(), shape.rect.x, shape.rect.y, shape.rect.width, shape.rect.height,
                       shape.cornerRadius);
      if (shape.filled) {
        cairo_fill(cairo.get());
      } else {
        cairo_set_line_width(cairo.get(), shape.lineWidth);
        cairo_stroke(cairo.get());
      }
    }
  }
  return cairo_surface_write_to_png(surface.get(), file.c_str()) == CAIRO_STATUS_SUCCESS;
}

// A template icon takes the panel's text colour: light on a dark theme, black otherwise.
bool prefersLightIcon() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean preferDark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &preferDark, "gtk-theme-name", &theme,
               nullptr);
  GCharPtr themeName(theme);
  GCharPtr lowered(theme ? g_ascii_strdown(theme, -1) : nullptr);
  return preferDark || (lowered && std::string(lowered.get()).find("dark") != std::string::npos);
}

// The key-equivalent hint with Linux's modifier names: Command is Super, Option is Alt.
void showKeyHint(GtkWidget* item, const MenuEntry& entry) {
  if (entry.acceleratorKey.empty()) return;
  const guint keyval = gdk_unicode_to_keyval(g_utf8_get_char(entry.acceleratorKey.c_str()));
  guint mods = 0;
  if (entry.modifiers & kMenuSuper) mods |= GDK_SUPER_MASK;
  if (entry.modifiers & kMenuShift) mods |= GDK_SHIFT_MASK;
  if (entry.modifiers & kMenuAlt) mods |= GDK_MOD1_MASK;
  if (entry.modifiers & kMenuControl) mods |= GDK_CONTROL_MASK;
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  if (GTK_IS_ACCEL_LABEL(label)) {
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), keyval, static_cast<GdkModifierType>(mods));
  }
}

}  // namespace

AppIndicatorStatusItem::AppIndicatorStatusItem(StatusItemDelegate& delegate, std::string iconFolder)
    : delegate_(delegate),
      iconFolder_(std::move(iconFolder)),
      indicator_(
          app_indicator_new("quillmar", "quillmar", APP_INDICATOR_CATEGORY_APPLICATION_STATUS)),
      menu_(GTK_WIDGET(g_object_ref_sink(gtk_menu_new()))) {
  g_mkdir_with_parents(iconFolder_.c_str(), 0700);
  g_chmod(iconFolder_.c_str(), 0700);  // also when it was there before
  // No icon theme path: with one set, the library's tray fallback reads past a heap block. The
  // icon is named from the default theme where it is installed, else by its absolute file,
  // which tray hosts and the fallback both load.
  app_indicator_set_title(indicator_.get(), label_.c_str());
  // A host shows the item only once it has a menu.
  app_indicator_set_menu(indicator_.get(), menu());
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_ACTIVE);
  // A tray host asks over D-Bus before it shows the menu; without a host the menu pops up here.
  if (GObject* root = exportedRoot()) {
    g_signal_connect(root, "about-to-show", G_CALLBACK(onAboutToShow), this);
  }
  g_signal_connect(menu_.get(), "show", G_CALLBACK(onMenuShown), this);
}

GObject* AppIndicatorStatusItem::exportedRoot() const {
  GObject* server = nullptr;
  g_object_get(indicator_.get(), "dbus-menu-server", &server, nullptr);
  if (!server) return nullptr;
  const GObjectPtr<GObject> owned(server);
  GObject* root = nullptr;
  g_object_get(server, "root-node", &root, nullptr);
  // The server holds the root as long as the indicator lives.
  if (root) g_object_unref(root);
  return root;
}

AppIndicatorStatusItem::~AppIndicatorStatusItem() {
  if (GObject* root = exportedRoot()) g_signal_handlers_disconnect_by_data(root, this);
  g_signal_handlers_disconnect_by_data(menu_.get(), this);
  app_indicator_set_status(indicator_.get(), APP_INDICATOR_STATUS_PASSIVE);
  replaceDrawing("");
  gtk_widget_destroy(menu_.get());
}

std::string AppIndicatorStatusItem::standardIconFolder() {
  return std::string(g_get_user_runtime_dir()) + "/quillmar";
}

// A template icon is the desktop's to colour: an installed Quillmar names its themed icon. A
// program run where it was built draws the icon into a file, in the colour the GTK theme
// suggests (the panel's own colour is not known here).
void AppIndicatorStatusItem::setIcon(const Icon& icon) {
  if (icon.isTemplate && iconThemeHolds(kThemedIcon)) {
    replaceDrawing("");
    icon_ = kThemedIcon;
  } else {
    const std::string file = iconFolder_ + "/quillmar-tray-" + std::to_string(++drawings_) + ".png";
    const double gray = icon.isTemplate && prefersLightIcon() ? 1.0 : 0.0;
    if (!drawIcon(icon, gray, file)) return;
    replaceDrawing(file);
    icon_ = file;
  }
  showIcon();
}

void AppIndicatorStatusItem::replaceDrawing(const std::string& file) {
  if (!drawnFile_.empty()) g_unlink(drawnFile_.c_str());
  drawnFile_ = file;
}

std::string AppIndicatorStatusItem::shownIcon() const {
  const char* shown = app_indicator_get_icon(indicator_.get());
  return shown ? shown : "";
}

void AppIndicatorStatusItem::setAccessibilityLabel(const std::string& label) {
  label_ = label;
  app_indicator_set_title(indicator_.get(), label_.c_str());
  showIcon();
}

void AppIndicatorStatusItem::showIcon() {
  if (!icon_.empty()) app_indicator_set_icon_full(indicator_.get(), icon_.c_str(), label_.c_str());
}

void AppIndicatorStatusItem::setMenu(const std::vector<MenuEntry>& entries) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu_.get()));
  for (GList* child = children; child; child = child->next)
    gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(children);
  entries_ = entries;
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    const MenuEntry& entry = entries_[index];
    GtkWidget* item = entry.separator ? gtk_separator_menu_item_new()
                                      : gtk_menu_item_new_with_label(entry.title.c_str());
    if (!entry.separator) {
      gtk_widget_set_sensitive(item, entry.enabled && entry.action != MenuAction::None);
      showKeyHint(item, entry);
      g_object_set_data(G_OBJECT(item), kEntryIndex, GSIZE_TO_POINTER(index));
      g_signal_connect(item, "activate", G_CALLBACK(onActivate), this);
    }
    gtk_widget_set_direction(item, direction_);
    gtk_widget_show(item);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_.get()), item);
  }
}

void AppIndicatorStatusItem::setLayoutDirection(LayoutDirection direction) {
  direction_ = direction == LayoutDirection::RightToLeft ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR;
  gtk_widget_set_direction(menu_.get(), direction_);
  gtk_container_foreach(
      GTK_CONTAINER(menu_.get()),
      +[](GtkWidget* item, gpointer textDirection) {
        gtk_widget_set_direction(item,
                                 static_cast<GtkTextDirection>(GPOINTER_TO_INT(textDirection)));
      },
      GINT_TO_POINTER(direction_));
}

void AppIndicatorStatusItem::onMenuShown(GtkWidget*, gpointer self) {
  auto& status = *static_cast<AppIndicatorStatusItem*>(self);
  runGuarded([&] { status.delegate_.trayMenuOpening(); }, "menu opening");
}

gboolean AppIndicatorStatusItem::onAboutToShow(GObject*, gpointer self) {
  onMenuShown(nullptr, self);
  return FALSE;  // the entries are current: nothing to rebuild
}

void AppIndicatorStatusItem::onActivate(GtkMenuItem* item, gpointer self) {
  auto& status = *static_cast<AppIndicatorStatusItem*>(self);
  const auto index = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), kEntryIndex));
  if (index >= status.entries_.size()) return;
  const MenuEntry entry = status.entries_[index];  // a copy: the action may rebuild the menu
  runGuarded([&] { status.delegate_.menuAction(entry.action, entry.tag); }, "menu action");
}

}  // namespace quillmar::gtk
